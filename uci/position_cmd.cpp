// The "position" and "setoption" commands.
#include <cstdio>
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
    const char* reason = "";
    if (!read_fen(scratch_position, rest + pos, &stop_index, &reason)) {
      send_formatted("info string ERROR: %s\n", reason);
      return;
    }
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

// A value the option cannot take gets one line saying why; what then
// changes is up to the caller.
void option_error(const char* option, const char* reason) {
  send_formatted("info string ERROR: %s: %s\n", option, reason);
}

// A spin option's value read as a number into *v; false, with the error
// line written, when there is no value or it has no digits. A value with
// bytes after its digits ("3x") is read as its number, and a note says so.
bool spin_number(const char* option, const char* value, int32_t* v) {
  if (!value) {
    option_error(option, "no value, nothing changed");
    return false;
  }
  char reason[TOKEN_SIZE + 64];
  if (!number_has_digits(value)) {
    snprintf(reason, sizeof reason, "'%s' has no digits, nothing changed", value);
    option_error(option, reason);
    return false;
  }
  *v = read_int(value);
  return true;
}

// Text for a value in a message: the value itself when it is whole, else
// the text with the number it was read as.
void shown_value(char* buffer, size_t size, const char* value, int32_t v) {
  if (is_whole_number(value))
    snprintf(buffer, size, "%s", value);
  else
    snprintf(buffer, size, "'%s' (read as %d)", value, (int)v);
}

// The note for a value taken as it reads although it is not a whole number.
void note_loose_number(const char* option, const char* value, int32_t v) {
  if (!is_whole_number(value)) send_formatted("info string %s: '%s' read as %d\n", option, value, (int)v);
}

// How a spin option takes a number beyond its range: the options of the
// first set (Hash, MultiPV) change nothing; the later ones take the nearest
// end of the range, so that a GUI offering a wider range still gets the
// closest setting.
enum class OutOfRange { KEEP, NEAREST_END };

// Sets *field from a spin option's value when it is a number within
// min..max, and says whether it did; a number beyond the range is refused or
// taken as the nearest end, as `beyond` says. Values with no digits change
// nothing. Each value that is not taken as written is named in one line.
bool set_spin(const char* option, const char* value, int32_t min, int32_t max, int32_t* field,
              OutOfRange beyond = OutOfRange::KEEP) {
  int32_t v = 0;
  if (!spin_number(option, value, &v)) return false;
  if (v >= min && v <= max) {
    note_loose_number(option, value, v);
    *field = v;
    return true;
  }
  char shown[TOKEN_SIZE + 32];
  char reason[2 * TOKEN_SIZE + 64];
  shown_value(shown, sizeof shown, value, v);
  if (beyond == OutOfRange::KEEP) {
    snprintf(reason, sizeof reason, "%s is outside %d to %d, nothing changed", shown, (int)min,
             (int)max);
    option_error(option, reason);
    return false;
  }
  const int32_t taken = v < min ? min : max;
  snprintf(reason, sizeof reason, "%s is outside %d to %d, %d taken", shown, (int)min, (int)max,
           (int)taken);
  option_error(option, reason);
  *field = taken;
  return true;
}

// Sets *field from a check option's value, "true" or "false" in any case;
// anything else changes nothing and is named in an error line.
void set_check(const char* option, const char* value, int32_t* field) {
  if (!value) {
    option_error(option, "no value, nothing changed");
    return;
  }
  if (word_is_nocase(value, "true") && value[4] == 0) {
    *field = 1;
  } else if (word_is_nocase(value, "false") && value[5] == 0) {
    *field = 0;
  } else {
    char reason[TOKEN_SIZE + 64];
    snprintf(reason, sizeof reason, "'%s' is neither true nor false, nothing changed", value);
    option_error(option, reason);
  }
}

}  // namespace

// Hash takes effect at once, also under a running search, which then goes
// on with the new empty table; a failed allocation leaves a smaller one.
// Names and combo values are matched by prefix without regard to case,
// check values as whole words without regard to case.
void apply_option(Engine& engine, const char* name, const char* value) {
  EngineOptions& options = engine.options;
  if (word_is_nocase(name, "Hash")) {
    int32_t megabytes = 0;
    if (!set_spin("Hash", value, 1, HASH_MB_ACCEPTED, &megabytes)) return;
    if (megabytes > MAX_HASH_MB) megabytes = MAX_HASH_MB;
    if (threads_searching()) {
      engine.deferred_hash_mb = megabytes;
      return;
    }
    tt_free();
    tt_resize(megabytes);
  } else if (word_is_nocase(name, "MultiPV")) {
    set_spin("MultiPV", value, 1, MAX_LINES, &options.multipv);
  } else if (word_is_nocase(name, "FEN_Export")) {
    if (!value) {
      option_error("FEN_Export", "no value, nothing changed");
    } else if (word_is_nocase(value, "X-FEN")) {
      options.fen_export = DIALECT_XFEN;
    } else if (word_is_nocase(value, "Standard")) {
      options.fen_export = DIALECT_STANDARD;
    } else if (word_is_nocase(value, "Shredder")) {
      options.fen_export = DIALECT_SHREDDER;
    } else if (!word_is_nocase(value, "Arena")) {
      // "Arena", the announced default, is a value and changes nothing.
      char reason[TOKEN_SIZE + 64];
      snprintf(reason, sizeof reason, "'%s' is none of Arena, X-FEN, Shredder, Standard, nothing changed",
               value);
      option_error("FEN_Export", reason);
    }
  } else if (word_is_nocase(name, "UCI_Chess960")) {
    set_check("UCI_Chess960", value, &options.uci_chess960);
  } else if (word_is_nocase(name, "Ponder")) {
    set_check("Ponder", value, &options.ponder);
  } else if (word_is_nocase(name, "UCI_LimitStrength")) {
    set_check("UCI_LimitStrength", value, &options.uci_limit_strength);
  } else if (word_is_nocase(name, "UCI_Elo")) {
    set_spin("UCI_Elo", value, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, &options.uci_elo,
             OutOfRange::NEAREST_END);
  } else if (word_is_nocase(name, "Move Overhead")) {
    set_spin("Move Overhead", value, 0, MAX_MOVE_OVERHEAD, &options.move_overhead,
             OutOfRange::NEAREST_END);
  } else if (word_is_nocase(name, "Debug Log File")) {
    set_debug_log(value);
  } else if (word_is_nocase(name, "UCI_ShowWDL")) {
    set_check("UCI_ShowWDL", value, &options.show_wdl);
  } else if (word_is_nocase(name, "UCI_AnalyseMode")) {
    // Accepted as GUIs send it in analysis; the search is the same.
    set_check("UCI_AnalyseMode", value, &options.analyse_mode);
  } else if (word_is_nocase(name, "Slow Mover")) {
    set_spin("Slow Mover", value, MIN_SLOW_MOVER, MAX_SLOW_MOVER, &options.slow_mover,
             OutOfRange::NEAREST_END);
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
    if (!set_spin("Threads", value, 1, MAX_THREADS, &options.threads, OutOfRange::NEAREST_END))
      return;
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
