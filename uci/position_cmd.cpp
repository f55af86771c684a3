// The "position" and "setoption" commands.
#include <cstring>

#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "search/tt.h"
#include "uci/uci.h"

namespace {

// A FEN is read here first, so a failed read leaves the game position as it was.
Position scratch_position;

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

void handle_setoption(const char* rest, Engine& engine) {
  int pos = 0, len;
  char name[TOKEN_SIZE];
  char value[TOKEN_SIZE];
  if (!next_token(rest, &pos, &len)) return;
  copy_token(name, rest, pos, len);
  pos += len;
  if (!word_is(name, "name")) return;
  if (!next_token(rest, &pos, &len)) return;
  copy_token(name, rest, pos, len);
  pos += len;
  if (!next_token(rest, &pos, &len)) {
    apply_option(engine, name, nullptr);
    return;
  }
  copy_token(value, rest, pos, len);
  pos += len;
  if (!word_is(value, "value") || !next_token(rest, &pos, &len)) {
    apply_option(engine, name, nullptr);
    return;
  }
  copy_token(value, rest, pos, len);
  apply_option(engine, name, value);
}

// Hash takes effect at once, also under a running search, which then goes
// on with the new empty table; a failed allocation leaves a smaller one.
void apply_option(Engine& engine, const char* name, const char* value) {
  if (word_is(name, "Hash")) {
    if (!value) return;
    const int32_t megabytes = read_int(value);
    if (megabytes < 1 || megabytes > 8192) return;
    tt_free();
    tt_resize(megabytes);
  } else if (word_is(name, "MultiPV")) {
    if (!value) return;
    const int32_t lines = read_int(value);
    if (lines < 1 || lines > MAX_LINES) return;
    engine.options.multipv = lines;
  } else if (word_is(name, "FEN_Export")) {
    if (!value) return;
    if (word_is(value, "X-FEN"))
      engine.options.fen_export = DIALECT_XFEN;
    else if (word_is(value, "Standard"))
      engine.options.fen_export = DIALECT_STANDARD;
    else if (word_is(value, "Shredder"))
      engine.options.fen_export = DIALECT_SHREDDER;
  }
}
