// The UCI interpreter fed whole input streams, through the same line reader
// and input poll as the program: the stream is handed out in small chunks
// in place of standard input, so lines also reach a running search, arrive
// cut in parts, and end in the middle. Searches run on whatever positions
// the stream sets up: a "go depth 1" follows every "position" line, one more
// search ends the stream, and every "go" gets a node limit, so no input
// searches for long; "go perft" counts to a depth of at most 2 and answers
// without "bestmove", and "bench" searches one ply. Hash sizes are cut to a
// few megabytes. "quit" returns here instead of ending the fuzzer. After every line the UCI loop hands
// over: a "go" accepted while idle has written exactly one "bestmove", with
// a legal move (and ponder move) of the position searched, every other line
// none; and the idle engine's position is consistent, its move history
// within its room.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/move_text.h"
#include "fuzz_common.h"
#include "search/engine.h"
#include "search/tt.h"
#include "tools/perft.h"
#include "core/output.h"
#include "uci/uci.h"

namespace {

// Nodes all searches of one input may spend together; a search after that
// still runs, with a limit of one node.
constexpr int NODE_BUDGET = 8000;
// Longest part of a "go" or "setoption" line kept, so that what the harness
// adds stays inside the line buffer.
constexpr size_t REWRITTEN_LINE_LIMIT = 2000;

Engine engine;
Engine pristine;  // the engine after start-up, restored before every input
char line[LINE_BUFFER_SIZE];
std::string stream;
size_t stream_at;
uint32_t chunk_seed;
int node_budget;
jmp_buf quit_jump;
// The engine's standard output, kept in memory to be read back.
char* output;
size_t output_size;
size_t output_read;
MoveEntry moves[MAX_MOVES];
MoveEntry replies[MAX_MOVES];

// Hands out the stream in chunks of 1 to 64 bytes.
int stream_source(char* buffer, int room) {
  if (stream_at >= stream.size()) return 0;
  chunk_seed = chunk_seed * 1103515245u + 12345u;
  size_t n = 1 + (chunk_seed >> 16) % 64;
  if (n > (size_t)room) n = (size_t)room;
  if (n > stream.size() - stream_at) n = stream.size() - stream_at;
  memcpy(buffer, stream.data() + stream_at, n);
  stream_at += n;
  return (int)n;
}

[[noreturn]] void quit_here() { longjmp(quit_jump, 1); }

// Whatever reaches the interpreter, no log is kept on a real file.
bool only_the_null_device(const char* path) { return strcmp(path, "/dev/null") == 0; }

// The tokens of a line as the interpreter sees them: up to the first zero
// byte, split at blank bytes, each cut to TOKEN_SIZE - 1 bytes.
int tokens_of(const std::string& text, char tokens[][TOKEN_SIZE], int most) {
  int count = 0, pos = 0, len = 0;
  while (count < most && next_token(text.c_str(), &pos, &len)) {
    copy_token(tokens[count++], text.c_str(), pos, len);
    pos += len;
  }
  return count;
}

std::string visible_part(const std::string& text) {
  std::string visible = text.substr(0, text.find('\0'));
  if (visible.size() > REWRITTEN_LINE_LIMIT) visible.resize(REWRITTEN_LINE_LIMIT);
  return visible;
}

int take_nodes(int wanted) {
  int granted = wanted < node_budget ? wanted : node_budget;
  if (granted < 1) granted = 1;
  node_budget -= granted;
  if (node_budget < 0) node_budget = 0;
  return granted;
}

// A node limit given twice: if the line ends in a keyword that takes a
// value, the first "nodes" is that value and the second pair still counts.
std::string with_node_limit(const std::string& text, int nodes) {
  const std::string limit = std::to_string(nodes);
  return text + " nodes " + limit + " nodes " + limit;
}

// The name of a "setoption" line as the interpreter joins it (every word
// after "name" up to "value"), and the word after "value" ("" for none).
void option_words(char tokens[][TOKEN_SIZE], int count, std::string* name, std::string* value) {
  int i = 2;
  for (; i < count && !(i > 2 && word_is(tokens[i], "value")); ++i)
    *name += (i > 2 ? " " : "") + std::string(tokens[i]);
  if (i + 1 < count) *value = tokens[i + 1];
}

// The line as the harness passes it on, line feed included. Searches get
// node limits, tables stay small, and the search keeps one thread: "quit"
// returns to the harness by a jump, which helper threads would outlive.
std::string rewritten(const std::string& text) {
  char tokens[16][TOKEN_SIZE];
  const int count = tokens_of(text, tokens, 16);
  if (count == 0) return text + "\n";
  if (word_is(tokens[0], "go") && count >= 2 && word_is(tokens[1], "perft")) {
    // Depths the interpreter refuses stay as they are; the others count
    // one or two plies.
    const int32_t depth = count >= 3 ? read_int(tokens[2]) : 0;
    const int32_t kept = depth >= 1 && depth <= PERFT_MAX_PLY ? 1 + depth % 2 : depth;
    return "go perft " + std::to_string(kept) + "\n";
  }
  if (word_is(tokens[0], "go")) {
    uint32_t sum = 0;
    for (unsigned char c : text) sum += c;
    return with_node_limit(visible_part(text), take_nodes(1 + (int)(sum % 2000))) + "\n";
  }
  if (word_is(tokens[0], "position")) return text + "\n" + with_node_limit("go depth 1", take_nodes(300)) + "\n";
  // The bench searches 34 positions: one ply each, on one thread.
  if (word_is(tokens[0], "bench")) return "bench 1 1\n";
  if (word_is(tokens[0], "setoption") && count >= 3 && word_is(tokens[1], "name")) {
    std::string name, value;
    option_words(tokens, count, &name, &value);
    if (word_is_nocase(name.c_str(), "Threads")) return "setoption name Threads value 1\n";
    // The log is opened, written and closed, but never on a file of the machine.
    if (word_is_nocase(name.c_str(), "Debug Log File")) {
      static const char* const LOGS[] = {"/dev/null", "no such dir/fuzz.log", ""};
      return std::string("setoption name Debug Log File value ") + LOGS[text.size() % 3] + "\n";
    }
    // Whatever the value (it may lie beyond the words looked at), 1 to 8 MB.
    if (word_is_nocase(name.c_str(), "Hash"))
      return "setoption name Hash value " + std::to_string(1 + (uint32_t)read_int(value.c_str()) % 8) + "\n";
  }
  return text + "\n";
}

// The input split at line feeds, each line rewritten, then a last search
// whose line the end of input cuts before its line feed.
void build_stream(const uint8_t* data, size_t size) {
  stream.clear();
  const std::string input((const char*)data, size);
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    stream += rewritten(input.substr(at, end - at));
    at = end + 1;
  }
  stream += with_node_limit("go", take_nodes(1000));
}

// The legal move of p whose text in the engine's notation is `text`.
Move legal_move_written(Position& p, const std::string& text, MoveEntry* buffer) {
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    char written[6];
    move_to_text(written, e->move, p, output_notation(engine.options));
    if (text == std::string(written, written[4] == ' ' ? 4 : 5)) return e->move;
  }
  return list.begin == list.end && text == "0000" ? NULL_MOVE : NO_MOVE_PARSED;
}

// The output written since the last call.
std::string new_output() {
  fflush(stdout);
  const std::string text(output + output_read, output_size - output_read);
  output_read = output_size;
  return text;
}

// A search that was started has answered once with a legal move of the
// position, which it has left as it was; no other line answers.
void check_answers(bool searched) {
  const std::string text = new_output();
  size_t count = 0;
  size_t at = std::string::npos;
  for (size_t i = text.find("bestmove "); i != std::string::npos; i = text.find("bestmove ", i + 1)) {
    count++;
    at = i;
  }
  FUZZ_CHECK(count == (searched ? 1u : 0u));
  if (!searched) return;
  const size_t end = text.find('\n', at);
  FUZZ_CHECK(end != std::string::npos);
  char best[16] = "", ponder_word[16] = "", ponder[16] = "";
  const int words = sscanf(text.substr(at + 9, end - at - 9).c_str(), "%15s %15s %15s", best, ponder_word, ponder);
  FUZZ_CHECK(words == 1 || (words == 3 && strcmp(ponder_word, "ponder") == 0));
  Position& p = engine.position;
  const Move move = legal_move_written(p, best, moves);
  FUZZ_CHECK(move != NO_MOVE_PARSED);
  if (words == 3) {
    FUZZ_CHECK(move != NULL_MOVE);
    make_move(p, move);
    FUZZ_CHECK(legal_move_written(p, ponder, replies) != NO_MOVE_PARSED);
    FUZZ_CHECK(legal_move_written(p, ponder, replies) != NULL_MOVE);
    unmake_move(p);
  }
}

void check_idle_engine() {
  FUZZ_CHECK(engine.limits.stop);
  check_position(engine.position);
  FUZZ_CHECK(engine.position.undo_count <= GAME_UNDO_ROOM);
  FUZZ_CHECK(engine.options.multipv >= 1 && engine.options.multipv <= MAX_LINES);
  FUZZ_CHECK(engine.options.fen_export >= 0 && engine.options.fen_export <= 2);
}

// Whether the interpreter starts a search for this line ("go perft" counts
// moves instead).
bool starts_search(const char* text) {
  int pos = 0, len = 0;
  if (!engine.limits.stop || !next_token(text, &pos, &len)) return false;
  char word[TOKEN_SIZE];
  copy_token(word, text, pos, len);
  if (!word_is(word, "go")) return false;
  pos += len;
  if (!next_token(text, &pos, &len)) return true;
  copy_token(word, text, pos, len);
  return !word_is(word, "perft");
}

void run_stream() {
  if (setjmp(quit_jump)) return;
  while (read_input_line(line)) {
    const bool searched = starts_search(line);
    handle_command(line, engine);
    check_answers(searched);
    check_idle_engine();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer reports on standard error; the engine's output is read back.
  stdout = open_memstream(&output, &output_size);
  if (!stdout) abort();
  fuzz_init_tables();
  engine_startup(engine);
  apply_option(engine, "Hash", "1");
  memcpy(&pristine, &engine, sizeof engine);
  input_source = stream_source;
  quit_handler = quit_here;
  debug_log_allowed = only_the_null_device;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memcpy(&engine, &pristine, sizeof engine);
  set_debug_log(nullptr);
  // A fresh 1 MB table, cleared in place unless the last input resized it.
  if (tt_bucket_count == tt_bucket_count_for(1))
    tt_clear();
  else
    apply_option(engine, "Hash", "1");
  tt_generation = 0;
  node_budget = NODE_BUDGET;
  build_stream(data, size);
  stream_at = 0;
  chunk_seed = (uint32_t)size;
  reset_input();
  fclose(stdout);
  free(output);
  stdout = open_memstream(&output, &output_size);
  if (!stdout) abort();
  output_read = 0;
  run_stream();
  return 0;
}
