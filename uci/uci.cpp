// The command interpreter: token scanning, the command table and "go".
#include "uci/uci.h"

#include <cstdio>
#include <cstdlib>

#include "core/makemove.h"
#include "core/move_text.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "tools/board.h"
#include "tools/eval_table.h"
#include "tools/perft.h"
#include "core/output.h"

namespace {

// Bytes 1 to 32 and 128 to 255 separate tokens; byte 0 ends the text.
inline bool is_blank(char c) { return (signed char)c <= 32; }

// The value token after a "go" keyword, consumed whatever it is; 0 when the
// line ends first.
int64_t go_value64(const char* rest, int* pos) {
  int len;
  if (!next_token(rest, pos, &len)) return 0;
  char value[TOKEN_SIZE];
  copy_token(value, rest, *pos, len);
  *pos += len;
  return read_int64(value);
}

int32_t go_value(const char* rest, int* pos) { return clamp_to_int32(go_value64(rest, pos)); }

// Reads the moves after "searchmoves": legal ones are kept while there is
// room (the rest are read and dropped), move text that is not legal here is
// skipped, and the first token that is no move at all ends the list with
// *pos left on it, so that it is read again as a keyword.
void read_searchmoves(const char* rest, int* pos, Engine& engine) {
  Move* list = engine.limits.searchmoves;
  int count = 0;
  int len;
  char token[TOKEN_SIZE];
  while (next_token(rest, pos, &len)) {
    copy_token(token, rest, *pos, len);
    const Move move = text_to_legal_move(token, engine.position);
    if (move == NO_MOVE_PARSED && text_to_move(token, engine.position) == NO_MOVE_PARSED) break;
    *pos += len;
    if (move != NO_MOVE_PARSED && count < SEARCHMOVES_SIZE - 1) list[count++] = move;
  }
  list[count] = 0;
}

void handle_ponderhit(Engine& engine) {
  SearchClock& clock = engine.clock;
  clock.pondered_ms = clock.elapsed_ms;
  engine.limits.ponder = 0;
  clock.elapsed_ms = 0;
  restart_clock(engine);
}

// The word after "set" as a legal move, played as a game move.
void handle_set(const char* rest, Engine& engine) {
  int pos = 0, len;
  if (!next_token(rest, &pos, &len)) return;
  char token[TOKEN_SIZE];
  copy_token(token, rest, pos, len);
  const Move move = text_to_legal_move(token, engine.position);
  if (move != NO_MOVE_PARSED) play_game_move(engine.position, move);
}

// The diagram of "print", written whole through the output (and the log).
void send_board(const Position& position) {
  char text[BOARD_TEXT_SIZE];
  const int length = format_board(text, sizeof text, position);
  send_output(text, (size_t)length);
}

// The position "print" shows: during a search the one the search started
// from, not the node it is at.
const Position& shown_position(const Engine& engine) {
  const Position& p = engine.position;
  if (engine.root_undo_count < 0 || p.undo_count <= engine.root_undo_count) return p;
  static Position root;
  root = p;
  while (root.undo_count > engine.root_undo_count) unmake_move(root);
  return root;
}

// The table of "eval", between searches only.
void send_evaluation(const Position& position) {
  char text[4096];
  const int length = format_evaluation(text, sizeof text, position);
  send_output(text, (size_t)length);
}

void handle_debug(const char* rest, Engine& engine) {
  int pos = 0, len;
  if (!next_token(rest, &pos, &len)) return;
  char token[TOKEN_SIZE];
  copy_token(token, rest, pos, len);
  if (word_is(token, "on"))
    engine.limits.debug = 1;
  else if (word_is(token, "off"))
    engine.limits.debug = 0;
}

// "bench [depth [threads [hash_mb]]]": the command-line bench, on its own engine. The
// dialogue's table (emptied, at its size), caches (emptied) and Threads come
// back as they were; the dialogue's position and options are untouched.
void handle_bench(const char* rest, Engine& engine) {
  char words[3][TOKEN_SIZE];
  const char* given[3] = {nullptr, nullptr, nullptr};
  int pos = 0, len;
  for (int i = 0; i < 3 && next_token(rest, &pos, &len); ++i, pos += len) {
    copy_token(words[i], rest, pos, len);
    given[i] = words[i];
  }
  const uint64_t table_mb = (uint64_t)tt_bucket_count * sizeof(TTBucket) >> 20;
  run_bench(given[0], given[1], given[2]);
  tt_resize(table_mb < 1 ? 1 : (int)table_mb);
  eval_cache_clear();
  pawn_table_clear();
  threads_clear_tables();
  threads_set_count(strength_threads(engine.options));
}

}  // namespace

void (*quit_handler)();

namespace {

// Set when "quit" arrives during "go perft": the process ends once the
// count has been printed (or ended by "stop").
int quit_pending;

// The engine of a running "go perft", whose input it reads while counting;
// null between counts.
Engine* counting_engine;

// Ends the process (through quit_handler when set), all output written.
void quit_now() {
  quit_pending = 0;
  fflush(stdout);
  if (quit_handler) quit_handler();
  exit(0);
}

}  // namespace

bool next_token(const char* text, int* pos, int* len) {
  int i = *pos;
  while (text[i] && is_blank(text[i])) i++;
  if (!text[i]) return false;
  int j = i;
  while (text[j] && !is_blank(text[j])) j++;
  *pos = i;
  *len = j - i;
  return true;
}

int64_t read_int64(const char* text) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  constexpr int64_t LIMIT = INT64_MAX / 10 - 1;
  int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    if (value > LIMIT) value = LIMIT;
  }
  return negative ? -value : value;
}

int32_t clamp_to_int32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

int32_t read_int(const char* text) { return clamp_to_int32(read_int64(text)); }

bool number_has_digits(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  return *text >= '0' && *text <= '9';
}

bool is_whole_number(const char* text) {
  if (!number_has_digits(text)) return false;
  if (*text == '+' || *text == '-') ++text;
  while (*text >= '0' && *text <= '9') ++text;
  return *text == 0;
}

void send_identification() {
  send_text("id name Velmor\n"
            "id author Pennick\n");
  send_formatted("option name Hash type spin default %d min 1 max %d\n", DEFAULT_HASH_MB,
                 MAX_HASH_MB);
  send_formatted("option name MultiPV type spin default 1 min 1 max %d\n", MAX_LINES);
  send_text(
      "option name FEN_Export type combo default Arena "
      "var Arena var X-FEN var Shredder var Standard\n"
      "option name UCI_Chess960 type check default false\n"
      "option name Ponder type check default false\n");
  send_formatted("option name Move Overhead type spin default %d min 0 max %d\n",
                 DEFAULT_MOVE_OVERHEAD, MAX_MOVE_OVERHEAD);
  send_text("option name Clear Hash type button\n");
  send_formatted("option name Threads type spin default 1 min 1 max %d\n", MAX_THREADS);
  send_text("option name UCI_LimitStrength type check default false\n");
  send_formatted("option name UCI_Elo type spin default %d min %d max %d\n", STRENGTH_ELO_DEFAULT,
                 STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
  send_formatted("option name Slow Mover type spin default %d min %d max %d\n", DEFAULT_SLOW_MOVER,
                 MIN_SLOW_MOVER, MAX_SLOW_MOVER);
  send_text(
      "option name UCI_ShowWDL type check default false\n"
      "option name UCI_AnalyseMode type check default false\n"
      "option name Debug Log File type string default <empty>\n"
      "uciok\n");
}

// One line of UCI input. The `stop` flag is the idle indicator: "position",
// "go", "set" and "unset" act only while it is set, so nothing started from
// the input poll can disturb a running search.
void handle_command(const char* line, Engine& engine) {
  int pos = 0, len;
  if (!next_token(line, &pos, &len)) return;
  char word[TOKEN_SIZE];
  copy_token(word, line, pos, len);
  const char* rest = line + pos + len;
  SearchLimits& limits = engine.limits;

  if (word_is(word, "stop")) {
    limits.stop = 1;
    limits.ponder = 0;
    limits.infinite = 0;
  } else if (word_is(word, "quit")) {
    // During "go perft" the count is finished and printed first.
    if (counting_engine) {
      quit_pending = 1;
      return;
    }
    quit_now();
  } else if (word_is(word, "isready")) {
    // Between searches the engine is ready once every helper is.
    if (limits.stop) threads_wait_ready();
    send_text("readyok\n");
  } else if (word_is(word, "ucinewgame")) {
    limits.stop = 1;
  } else if (word_is(word, "position") && limits.stop) {
    handle_position(rest, engine);
  } else if (word_is(word, "go") && limits.stop) {
    handle_go(rest, engine);
  } else if (word_is(word, "ponderhi")) {
    handle_ponderhit(engine);
  } else if (word_is(word, "debug")) {
    handle_debug(rest, engine);
  } else if (word_is(word, "setoption")) {
    handle_setoption(rest, engine);
  } else if (word_is(word, "print")) {
    send_board(shown_position(engine));
  } else if (word_is(word, "eval")) {
    if (limits.stop) send_evaluation(engine.position);
  } else if (word_is(word, "set")) {
    if (limits.stop) handle_set(rest, engine);
  } else if (word_is(word, "bench")) {
    if (limits.stop) handle_bench(rest, engine);
  } else if (word_is(word, "unset")) {
    if (limits.stop && engine.position.undo_count > 0) unmake_move(engine.position);
  }
}

void parse_go(const char* rest, Engine& engine) {
  SearchLimits& limits = engine.limits;
  limits.wtime = limits.btime = limits.winc = limits.binc = 0;
  limits.movestogo = limits.mate = limits.depth = limits.nodes = limits.movetime = 0;
  limits.searchmoves[0] = 0;
  limits.ponder = limits.infinite = 0;

  int pos = 0, len;
  char token[TOKEN_SIZE];
  while (next_token(rest, &pos, &len)) {
    copy_token(token, rest, pos, len);
    pos += len;
    if (word_is(token, "ponder"))
      limits.ponder = 1;
    else if (word_is(token, "infinite"))
      limits.infinite = 1;
    else if (word_is(token, "wtime"))
      limits.wtime = go_value(rest, &pos);
    else if (word_is(token, "btime"))
      limits.btime = go_value(rest, &pos);
    else if (word_is(token, "winc"))
      limits.winc = go_value(rest, &pos);
    else if (word_is(token, "binc"))
      limits.binc = go_value(rest, &pos);
    else if (word_is(token, "movestogo"))
      limits.movestogo = go_value(rest, &pos);
    else if (word_is(token, "depth"))
      limits.depth = go_value(rest, &pos);
    else if (word_is(token, "nodes"))
      limits.nodes = go_value64(rest, &pos);
    else if (word_is(token, "mate"))
      limits.mate = go_value(rest, &pos);
    else if (word_is(token, "movetime"))
      limits.movetime = go_value(rest, &pos);
    else if (word_is(token, "searchmoves"))
      read_searchmoves(rest, &pos, engine);
  }
  // Nobody is left to send "stop" or "ponderhit" once the input has ended.
  if (input_closed) limits.ponder = limits.infinite = 0;
}

namespace {

// Runs the input that arrived during "go perft" as during a search:
// "isready" is answered, "stop" (and what else ends a search) ends the
// count, and "quit" has the process exit once the count has ended.
bool perft_input_ends_count() {
  poll_input(*counting_engine);
  return counting_engine->limits.stop != 0;
}

}  // namespace

void handle_go(const char* rest, Engine& engine) {
  // "go perft N" counts the moves below the position and searches nothing.
  int pos = 0, len;
  if (next_token(rest, &pos, &len) && word_is(rest + pos, "perft")) {
    counting_engine = &engine;
    engine.limits.stop = 0;  // busy: "position" and "go" wait as in a search
    engine.limits.ponder = engine.limits.infinite = 0;
    pos += len;
    const int depth = go_value(rest, &pos);
    go_perft(depth, engine.position, output_notation(engine.options), perft_input_ends_count);
    counting_engine = nullptr;
    engine.limits.stop = 1;
    if (quit_pending) quit_now();
    return;
  }
  parse_go(rest, engine);
  // A Threads value sent during the last search takes effect now; a
  // limited strength always searches with one thread.
  threads_set_count(strength_threads(engine.options));
  engine.limits.stop = 0;
  search_root(engine);
}
