// The "position" and "setoption" commands.
#include <cstring>

#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/line_walk.h"
#include "search/timeman.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/tt.h"
#include "core/output.h"
#include "uci/uci.h"

namespace {

// A FEN is read here first, so a failed read leaves the game position as it was.
Position scratch_position;
// The value of a string option: the rest of the "setoption" line.
char string_value[LINE_BUFFER_SIZE];

// Options whose value is text that may hold blanks (a file name).
bool is_string_option(const char* name) { return word_is_nocase(name, "Debug Log File"); }

// The rest of the line from `text`, without the line feed and the blanks
// (bytes up to 32) at its end; bytes above 127 are kept, so that names
// written in UTF-8 stay whole.
void copy_rest_of_line(char* buffer, const char* text) {
  int length = 0;
  while (text[length] && length < LINE_BUFFER_SIZE - 1) {
    buffer[length] = text[length];
    length++;
  }
  while (length > 0 && (unsigned char)buffer[length - 1] <= 32) length--;
  buffer[length] = 0;
}

}  // namespace

void play_game_move(Position& position, Move move) {
  if (position.undo_count >= GAME_UNDO_ROOM) {
    const int keep = position.halfmove_clock < GAME_UNDO_KEEP ? position.halfmove_clock : GAME_UNDO_KEEP;
    drop_old_undo_records(position, keep);
  }
  make_move(position, move);
}

void handle_position(const char* rest, Engine& engine) {
  int pos = 0, len;
  if (!next_token(rest, &pos, &len)) return;
  char word[TOKEN_SIZE];
  copy_token(word, rest, pos, len);
  pos += len;
  if (word_is(word, "startpos")) {
    set_start_position(engine.position);
  } else if (word_is(word, "fen")) {
    if (!next_token(rest, &pos, &len)) return;
    int stop_index = 0;
    if (!read_fen(scratch_position, rest + pos, &stop_index)) return;
    memcpy(&engine.position, &scratch_position, sizeof(Position));
    pos += stop_index;
  } else {
    return;
  }

  if (!next_token(rest, &pos, &len)) return;
  copy_token(word, rest, pos, len);
  pos += len;
  if (!word_is(word, "moves")) return;
  while (next_token(rest, &pos, &len)) {
    copy_token(word, rest, pos, len);
    pos += len;
    const Move move = text_to_legal_move(word, engine.position);
    if (move == NO_MOVE_PARSED) return;
    play_game_move(engine.position, move);
  }
}

// "setoption name NAME [value VALUE]": the name is every word up to the word
// "value" (option names such as "Move Overhead" hold blanks), joined by
// single blanks; the value is the one word after it, or for a string option
// the rest of the line, blanks inside it kept.
void handle_setoption(const char* rest, Engine& engine) {
  int pos = 0, len;
  char word[TOKEN_SIZE];
  char name[TOKEN_SIZE];
  char value[TOKEN_SIZE];
  if (!next_token(rest, &pos, &len)) return;
  copy_token(word, rest, pos, len);
  pos += len;
  if (!word_is(word, "name")) return;
  int name_length = 0;
  bool value_follows = false;
  while (next_token(rest, &pos, &len)) {
    copy_token(word, rest, pos, len);
    pos += len;
    if (name_length > 0 && word_is(word, "value")) {
      value_follows = true;
      break;
    }
    // A name too long for the buffer is cut; the blank after each word
    // (the terminator at the end) always has room.
    for (int i = 0; word[i] && name_length < TOKEN_SIZE - 2; ++i) name[name_length++] = word[i];
    if (name_length < TOKEN_SIZE - 1) name[name_length++] = ' ';
  }
  if (name_length == 0) return;
  name[name_length - 1] = 0;
  if (!value_follows || !next_token(rest, &pos, &len)) {
    apply_option(engine, name, nullptr);
    return;
  }
  if (is_string_option(name)) {
    copy_rest_of_line(string_value, rest + pos);
    apply_option(engine, name, string_value);
    return;
  }
  copy_token(value, rest, pos, len);
  apply_option(engine, name, value);
}

namespace {

// "true" or "false" for a check option; -1 for anything else.
int check_value(const char* value) {
  if (!value) return -1;
  if (word_is_nocase(value, "true")) return 1;
  if (word_is_nocase(value, "false")) return 0;
  return -1;
}

// Sets *field from a check option's value; anything but true or false
// leaves it as it was.
void set_check(const char* value, int32_t* field) {
  const int v = check_value(value);
  if (v >= 0) *field = v;
}

// Sets *field from a spin option's value when it is a number within
// min..max, and says whether it did; other values leave it as it was.
bool set_spin(const char* value, int32_t min, int32_t max, int32_t* field) {
  if (!value) return false;
  const int32_t v = read_int(value);
  if (v < min || v > max) return false;
  *field = v;
  return true;
}

}  // namespace

// Hash takes effect at once, also under a running search, which then goes
// on with the new empty table; a failed allocation leaves a smaller one.
// Names and combo values are matched by prefix without regard to case.
void apply_option(Engine& engine, const char* name, const char* value) {
  EngineOptions& options = engine.options;
  if (word_is_nocase(name, "Hash")) {
    if (!value) return;
    int32_t megabytes = read_int(value);
    if (megabytes < 1 || megabytes > HASH_MB_ACCEPTED) return;
    if (megabytes > MAX_HASH_MB) megabytes = MAX_HASH_MB;
    if (threads_searching()) {
      engine.deferred_hash_mb = megabytes;
      return;
    }
    tt_free();
    tt_resize(megabytes);
  } else if (word_is_nocase(name, "MultiPV")) {
    set_spin(value, 1, MAX_LINES, &options.multipv);
  } else if (word_is_nocase(name, "FEN_Export")) {
    if (!value) return;
    if (word_is_nocase(value, "X-FEN"))
      options.fen_export = DIALECT_XFEN;
    else if (word_is_nocase(value, "Standard"))
      options.fen_export = DIALECT_STANDARD;
    else if (word_is_nocase(value, "Shredder"))
      options.fen_export = DIALECT_SHREDDER;
  } else if (word_is_nocase(name, "UCI_Chess960")) {
    set_check(value, &options.uci_chess960);
  } else if (word_is_nocase(name, "Ponder")) {
    set_check(value, &options.ponder);
  } else if (word_is_nocase(name, "UCI_LimitStrength")) {
    set_check(value, &options.uci_limit_strength);
  } else if (word_is_nocase(name, "UCI_Elo")) {
    set_spin(value, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, &options.uci_elo);
  } else if (word_is_nocase(name, "Move Overhead")) {
    set_spin(value, 0, MAX_MOVE_OVERHEAD, &options.move_overhead);
  } else if (word_is_nocase(name, "Debug Log File")) {
    set_debug_log(value);
  } else if (word_is_nocase(name, "UCI_ShowWDL")) {
    set_check(value, &options.show_wdl);
  } else if (word_is_nocase(name, "UCI_AnalyseMode")) {
    // Accepted as GUIs send it in analysis; the search is the same.
    set_check(value, &options.analyse_mode);
  } else if (word_is_nocase(name, "Slow Mover")) {
    set_spin(value, MIN_SLOW_MOVER, MAX_SLOW_MOVER, &options.slow_mover);
  } else if (word_is_nocase(name, "Clear Hash")) {
    if (threads_searching()) {
      engine.deferred_clear = 1;
      return;
    }
    tt_clear();
    line_memory_clear();
    eval_cache_clear();
    pawn_table_clear();
    threads_clear_tables();
  } else if (word_is_nocase(name, "Threads")) {
    if (!set_spin(value, 1, MAX_THREADS, &options.threads)) return;
    // Between searches the threads start now, so that the next "go" does
    // not spend its clock on them; otherwise that "go" starts them.
    if (engine.limits.stop) threads_set_count(strength_threads(options));
  }
}

void apply_deferred_options(Engine& engine) {
  if (engine.deferred_hash_mb) {
    tt_free();
    tt_resize(engine.deferred_hash_mb);
  }
  if (engine.deferred_clear) {
    tt_clear();
    line_memory_clear();
    eval_cache_clear();
    pawn_table_clear();
    threads_clear_tables();
  }
  engine.deferred_hash_mb = 0;
  engine.deferred_clear = 0;
}
