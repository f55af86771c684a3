// Both programs driven through random legal games, standard and Chess960:
// every move of a game is asked for with a random mix of limits (depth,
// nodes, movetime, tiny and negative clocks, stop right after go, infinite
// and ponder searches with isready, setoption and ignored lines while they
// run), between searches ucinewgame, option changes and malformed lines.
// Every go must be answered by exactly one bestmove, in time, with a move
// that is legal in the position sent (0000 when it has none) and written in
// the castling notation chosen. With the same seed both programs must give
// the same answers to the queries whose answers do not depend on time.
//
// VELMOR_STRESS_SEED (a number) and VELMOR_STRESS_GAMES (games per program)
// change the run; by default it is short and always the same.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/position.h"
#include "process.h"

namespace {

constexpr uint64_t DEFAULT_SEED = 20261222;
constexpr int DEFAULT_GAMES = 2;
// Time allowed on top of a clock or movetime for process and pipe latency.
constexpr int SLACK_MS = 250;
// Longest wait for "stop" or "ponderhit" to take effect: the poll runs
// every 524288 nodes, slow under a sanitizer.
constexpr int STOP_MS = 4000;
// Bounds a hang of a search limited by depth or nodes; measures no speed.
constexpr int HANG_MS = 30000;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* text = getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  return end && *end == 0 ? (uint64_t)value : fallback;
}

struct Rng {
  uint64_t state;
  uint64_t next() {
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return (int)(next() % (uint64_t)n); }
  bool chance(int percent) { return below(100) < percent; }
};

int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

size_t count_of(const std::string& text, const std::string& part, size_t from = 0) {
  size_t n = 0;
  for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    const size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return words;
}

std::string text_of(Move move, const Position& position, int notation) {
  char text[6];
  move_to_text(text, move, position, notation);
  if (text[4] == ' ') text[4] = 0;
  return text;
}


// The legal move whose text in `notation` is `text`, or NO_MOVE_PARSED.
Move move_written_as(const std::string& text, Position& position, int notation) {
  for (Move m : legal_moves(position))
    if (text_of(m, position, notation) == text) return m;
  return NO_MOVE_PARSED;
}

// A Chess960 start: bishops on squares of both colours, the king between
// the rooks, black mirroring white; castling as rook files or as KQkq.
std::string chess960_fen(Rng& rng) {
  char rank[9] = "........";
  rank[2 * rng.below(4)] = 'B';
  rank[2 * rng.below(4) + 1] = 'B';
  auto put_on_free = [&](char piece, int nth) {
    for (int f = 0; f < 8; f++)
      if (rank[f] == '.' && nth-- == 0) {
        rank[f] = piece;
        return;
      }
  };
  put_on_free('Q', rng.below(6));
  put_on_free('N', rng.below(5));
  put_on_free('N', rng.below(4));
  put_on_free('R', 0);
  put_on_free('K', 0);
  put_on_free('R', 0);
  std::string white(rank), black(rank);
  std::string castling;
  for (char& c : black) c = (char)(c + 'a' - 'A');
  if (rng.chance(50)) {
    castling = "KQkq";
  } else {
    for (int f = 7; f >= 0; f--)
      if (rank[f] == 'R') castling += (char)('A' + f);
    for (int f = 7; f >= 0; f--)
      if (rank[f] == 'R') castling += (char)('a' + f);
  }
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + castling + " - 0 1";
}

// Lines that must change nothing and produce no output.
std::vector<std::string> silent_lines() {
  return {
      "",
      "   \t  \r",
      std::string(20000, 'x'),
      std::string(200, 'g') + " " + std::string(300, 'q'),
      std::string("\x01\x02\xff\xfe\x80\x7f junk \x90"),
      std::string("\0isready", 8),
      "uci",
      "Stop",
      "Go depth 3",
      "debug",
      "debug maybe",
      "stop",
      "ponderhit",
      "ucinewgame",
      "setoption",
      "setoption name",
      "setoption name hash value 4",
      "setoption name FEN_Export value Arena",
      "setoption name Nothing value 3",
      "set e2e5",
      "set",
      "unset",
  };
}

// Option values that change nothing, each answered by the line that says why.
const struct {
  const char* line;
  const char* answer;
} REFUSED_OPTIONS[] = {
    {"setoption name Hash", "info string ERROR: Hash: no value, nothing changed"},
    {"setoption name Hash value", "info string ERROR: Hash: no value, nothing changed"},
    {"setoption name Hash value 0", "info string ERROR: Hash: 0 is outside 1 to 8192, nothing changed"},
    {"setoption name Hash value 8193",
     "info string ERROR: Hash: 8193 is outside 1 to 8192, nothing changed"},
    {"setoption name Hash value -1", "info string ERROR: Hash: -1 is outside 1 to 8192, nothing changed"},
    {"setoption name Hash value many", "info string ERROR: Hash: 'many' has no digits, nothing changed"},
    {"setoption name MultiPV value 0",
     "info string ERROR: MultiPV: 0 is outside 1 to 10, nothing changed"},
    {"setoption name MultiPV value 11",
     "info string ERROR: MultiPV: 11 is outside 1 to 10, nothing changed"},
    {"setoption name FEN_Export", "info string ERROR: FEN_Export: no value, nothing changed"},
    {"setoption name Ponder value yes",
     "info string ERROR: Ponder: 'yes' is neither true nor false, nothing changed"},
};

// "position" lines that are refused and keep the position sent before them.
const char* const REFUSED_POSITIONS[] = {
    "position",
    "position xyz",
    "position fen",
    "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
    "position fen KKKKKKKKK/8/8/8/8/8/8/k7 w - - 0 1",
    "position fen rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
    "position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",
    "position fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
    "position fen 4k3/8/8/8/8/8/8/4K3 w",
    "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0",
};

// Tokens that end a "moves" list when they are not a legal move there.
const char* const BAD_MOVE_TOKENS[] = {"e2e5", "e7", "zz", "e1g1", "0000", "a7a8k", "h9h1",
                                       "O-O-O", "e2e4e5", "moves"};

// Deterministic answers: the query's number and its bestmove line.
struct Answer {
  int query;
  std::string line;
};

// One program through the whole run.
class StressRun {
 public:
  StressRun(const std::string& program, uint64_t seed) : program_(program) { rng_.state = seed; }

  std::vector<Answer> answers;

  void play(int games) {
    ASSERT_TRUE(start_process(child_, program_)) << program_;
    send("uci\n");
    ASSERT_TRUE(read_until(child_, "uciok\n", HANG_MS)) << program_;
    for (game_ = 1; game_ <= games; game_++) {
      play_game();
      if (testing::Test::HasFatalFailure()) break;
    }
    finish();
  }

 private:
  std::string program_;
  Rng rng_;
  ChildProcess child_;
  int game_ = 0;
  int query_ = 0;
  int fen_export_ = DIALECT_STANDARD;
  // No search since the last fresh table depended on time or on when a
  // command reached it, so a depth or node search answers alike every run.
  bool history_clean_ = true;
  Position position_;
  std::string start_fen_;
  std::vector<std::string> moves_;
  std::string sent_positions_;  // the position lines of the current query

  void send(const std::string& text) { write_input(child_, text); }

  std::string where() const {
    return program_ + " game " + std::to_string(game_) + " query " + std::to_string(query_);
  }

  // Reads until `text` has appeared `count` times after byte `from`.
  bool wait_count(const std::string& text, size_t count, int timeout_ms, size_t from) {
    const int64_t deadline = clock_ms() + timeout_ms;
    while (count_of(child_.output, text, from) < count) {
      const int64_t left = deadline - clock_ms();
      if (left <= 0 || !read_until(child_, "\n", (int)left, child_.output.size()))
        return count_of(child_.output, text, from) >= count;
    }
    return true;
  }

  void play_game() {
    if (rng_.chance(50)) {
      start_fen_ = START_FEN;
    } else {
      start_fen_ = chess960_fen(rng_);
      if (rng_.chance(50)) {
        send("setoption name FEN_Export value Shredder\n");
        fen_export_ = DIALECT_SHREDDER;
      }
    }
    int stop_index = 0;
    ASSERT_EQ(read_fen(position_, start_fen_.c_str(), &stop_index), 1) << start_fen_;
    moves_.clear();
    if (rng_.chance(50)) send("ucinewgame\n");
    const int plies = 16 + rng_.below(30);
    for (int ply = 0; ply < plies; ply++) {
      between_searches();
      const std::vector<Move> moves = legal_moves(position_);
      if (moves.empty() || rng_.chance(40)) ask();
      if (testing::Test::HasFatalFailure() || moves.empty()) return;
      const Move chosen = moves[(size_t)rng_.below((int)moves.size())];
      std::string text = text_of(chosen, position_, rng_.chance(50) ? DIALECT_SHREDDER : DIALECT_STANDARD);
      if (is_castling(chosen) && rng_.chance(30))
        text = castling_kind(chosen) == 0 ? "O-O" : (rng_.chance(50) ? "O-O-O" : "0-0-0");
      moves_.push_back(text);
      make_move(position_, chosen);
    }
  }

  void between_searches() {
    if (rng_.chance(10)) send("ucinewgame\n");
    if (rng_.chance(10)) {
      send("setoption name Hash value " + std::to_string(1 << rng_.below(6)) + "\n");
      history_clean_ = true;
    }
    if (rng_.chance(10)) send("setoption name MultiPV value " + std::to_string(1 + rng_.below(10)) + "\n");
    if (rng_.chance(5)) send(rng_.chance(50) ? "debug on\n" : "debug off\n");
    if (rng_.chance(10)) {
      const char* const values[] = {"Standard", "X-FEN", "Shredder", "Arena"};
      const int v = rng_.below(4);
      send(std::string("setoption name FEN_Export value ") + values[v] + "\n");
      if (v < 3) fen_export_ = v == 0 ? DIALECT_STANDARD : v == 1 ? DIALECT_XFEN : DIALECT_SHREDDER;
    }
    if (rng_.chance(15)) {
      const std::vector<std::string> lines = silent_lines();
      std::string text;
      for (int i = 1 + rng_.below(3); i > 0; i--) text += lines[(size_t)rng_.below((int)lines.size())] + "\n";
      std::string answer;
      if (rng_.chance(50)) {
        const auto& refused = REFUSED_OPTIONS[rng_.below((int)std::size(REFUSED_OPTIONS))];
        text += std::string(refused.line) + "\n";
        answer = std::string(refused.answer) + "\n";
      }
      const size_t from = child_.output.size();
      send(text + "isready\n");
      ASSERT_TRUE(wait_count("readyok\n", 1, HANG_MS, from)) << where();
      EXPECT_EQ(child_.output.substr(from), answer + "readyok\n") << where() << " after " << text.substr(0, 200);
    }
  }

  // The position line of the game so far, sometimes followed by a move
  // that ends the list or by a position line that is refused.
  std::string position_lines() {
    std::string line = start_fen_ == START_FEN && rng_.chance(50) ? "position startpos"
                                                                  : "position fen " + start_fen_;
    const bool spoil = rng_.chance(15);
    if (!moves_.empty() || spoil || rng_.chance(20)) line += " moves";
    for (const std::string& m : moves_) line += " " + m;
    if (spoil) {
      const char* bad = BAD_MOVE_TOKENS[rng_.below((int)(sizeof BAD_MOVE_TOKENS / sizeof *BAD_MOVE_TOKENS))];
      if (text_to_legal_move(bad, position_) == NO_MOVE_PARSED) line += std::string(" ") + bad + " e2e4 d7d5";
    }
    line += "\n";
    if (rng_.chance(10))
      line += std::string(REFUSED_POSITIONS[rng_.below((int)(sizeof REFUSED_POSITIONS / sizeof *REFUSED_POSITIONS))]) + "\n";
    return line;
  }

  // Waits for the bestmove line after `from`, checks it, and returns it
  // without its line feed ("" on failure).
  std::string take_answer(size_t from, int64_t start, int deadline_ms, const std::string& asked,
                          const std::vector<Move>& allowed) {
    if (!wait_count("bestmove ", 1, deadline_ms + HANG_MS, from) ||
        !read_until(child_, "\n", HANG_MS, child_.output.find("bestmove ", from))) {
      ADD_FAILURE() << where() << ": no answer to " << asked;
      return "";
    }
    const int64_t took = clock_ms() - start;
    EXPECT_LE(took, deadline_ms) << where() << ": " << asked;
    const size_t at = child_.output.find("bestmove ", from);
    const std::string line = child_.output.substr(at, child_.output.find('\n', at) - at);
    const std::vector<std::string> words = words_of(line);
    const std::vector<Move> moves = legal_moves(position_);
    if (moves.empty()) {
      EXPECT_EQ(line, "bestmove 0000") << where();
      return line;
    }
    if (words.size() != 2 && !(words.size() == 4 && words[2] == "ponder")) {
      ADD_FAILURE() << where() << ": " << line;
      return line;
    }
    const Move best = move_written_as(words[1], position_, fen_export_);
    EXPECT_NE(best, NO_MOVE_PARSED) << where() << ": " << line << " after " << sent_positions_ << asked;
    if (best == NO_MOVE_PARSED) return line;
    if (!allowed.empty()) {
      bool listed = false;
      for (Move m : allowed) listed = listed || m == best;
      EXPECT_TRUE(listed) << where() << ": " << line << " outside " << asked;
    }
    if (words.size() == 4) {
      make_move(position_, best);
      EXPECT_NE(move_written_as(words[3], position_, fen_export_), NO_MOVE_PARSED)
          << where() << ": " << line;
      unmake_move(position_);
    }
    return line;
  }

  // A "go" for the game's position: its kind decides the limits, what is
  // sent while it runs, and when the answer is due.
  void ask() {
    query_ += 1;
    const Color us = position_.side_to_move;
    const std::string side = us == WHITE ? "w" : "b";
    const std::string other = us == WHITE ? "b" : "w";
    std::string go;
    std::string during;      // sent right after the go line
    std::string release;     // sent once the search is seen running
    int deadline_ms = HANG_MS;
    bool deterministic = false;
    size_t readyoks = 0;     // answers expected to "isready" lines sent while it runs
    std::vector<Move> allowed;
    // Half the queries are of the kinds whose answer depends on nothing but
    // the commands sent.
    switch (rng_.chance(50) ? rng_.below(5) : 5 + rng_.below(7)) {
      case 0:
        go = "go depth " + std::to_string(1 + rng_.below(4));
        deterministic = true;
        break;
      case 1:
        go = "go nodes " + std::to_string(1 + rng_.below(20000));
        deterministic = true;
        break;
      case 2:
        go = "go depth " + std::to_string(2 + rng_.below(3));
        during = "isready\n";
        readyoks = 1;
        deterministic = true;
        break;
      case 3: {
        const std::vector<Move> moves = legal_moves(position_);
        go = "go depth " + std::to_string(1 + rng_.below(3)) + " searchmoves";
        for (int i = 1 + rng_.below(3); i > 0 && !moves.empty(); i--) {
          const Move m = moves[(size_t)rng_.below((int)moves.size())];
          allowed.push_back(m);
          go += " " + text_of(m, position_, rng_.chance(50) ? DIALECT_SHREDDER : DIALECT_STANDARD);
        }
        deterministic = true;
        break;
      }
      case 4:
        go = "go mate " + std::to_string(1 + rng_.below(3)) + " nodes " + std::to_string(1000 + rng_.below(20000));
        deterministic = true;
        break;
      case 5: {
        const int movetime = 1 + rng_.below(60);
        go = "go movetime " + std::to_string(movetime);
        deadline_ms = movetime + SLACK_MS;
        break;
      }
      case 6: {
        const int clocks[] = {50, 20, 1, 0, -10, 100, 300};
        const int clock = clocks[rng_.below(7)];
        const int increment = rng_.chance(50) ? 0 : 1000;
        go = "go " + side + "time " + std::to_string(clock) + " " + other + "time " +
             std::to_string(rng_.below(100000)) + " " + side + "inc " + std::to_string(increment);
        if (rng_.chance(30)) go += " movestogo " + std::to_string(rng_.below(40));
        deadline_ms = (clock > 0 ? clock : 0) + SLACK_MS;
        break;
      }
      case 7: {
        const char* const bare[] = {"go", "go wtime", "go depth", "go nodes", "go movetime", "go movestogo 3",
                                    "go searchmoves", "go mate", "go wtime btime 500"};
        go = bare[rng_.below(9)];
        deadline_ms = SLACK_MS;
        break;
      }
      case 8: {
        const char* const endless[] = {"go depth 60", "go infinite", "go movetime 1000000", "go nodes 2000000000"};
        go = endless[rng_.below(4)];
        during = "stop\n";
        deadline_ms = STOP_MS;
        break;
      }
      case 9:
        go = rng_.chance(50) ? "go infinite" : "go infinite searchmoves";
        if (rng_.chance(50)) during += "setoption name Hash value " + std::to_string(1 << rng_.below(5)) + "\n";
        if (rng_.chance(50)) during += "setoption name MultiPV value " + std::to_string(1 + rng_.below(10)) + "\n";
        // Lines that would change the game are ignored while it searches.
        if (rng_.chance(50)) during += "position startpos moves e2e4\ngo depth 1\nset a2a3\nunset\n";
        // The poll takes one line at a time: "stop" goes out once the
        // answer to the last of them shows that all have been read.
        during += "isready\n";
        readyoks = 1;
        release = "stop\n";
        deadline_ms = STOP_MS;
        break;
      case 10:
        go = "go ponder " + side + "time 2000 " + other + "time 2000";
        during = "isready\n";
        readyoks = 1;
        release = rng_.chance(70) ? "ponderhit\n" : "stop\n";
        deadline_ms = 2000 + STOP_MS;
        break;
      default:
        go = "go nodes " + std::to_string(20000 + rng_.below(100000));
        during = "isready\nsetoption name MultiPV value " + std::to_string(1 + rng_.below(10)) +
                 "\nsetoption name Hash value " + std::to_string(1 << rng_.below(5)) + "\nisready\n";
        readyoks = 2;
        break;
    }
    // A fresh table makes the answer comparable again.
    if (deterministic && !history_clean_ && rng_.chance(80)) {
      send("setoption name Hash value " + std::to_string(1 << rng_.below(6)) + "\n");
      history_clean_ = true;
    }
    sent_positions_ = position_lines();
    const size_t from = child_.output.size();
    send(sent_positions_);
    int64_t start = clock_ms();
    send(go + "\n" + during);
    if (!release.empty()) {
      ASSERT_TRUE(wait_count("readyok\n", readyoks, STOP_MS + HANG_MS, from)) << where() << ": " << go;
      EXPECT_EQ(count_of(child_.output, "bestmove ", from), 0u) << where() << ": " << go;
      start = clock_ms();
      send(release);
    }
    const std::string line = take_answer(from, start, deadline_ms, go + "\n" + during + release, allowed);
    if (line.empty()) return;
    // Exactly one answer, and the engine idle again.
    send("isready\n");
    ASSERT_TRUE(wait_count("readyok\n", readyoks + 1, HANG_MS, from)) << where() << ": " << go;
    EXPECT_EQ(count_of(child_.output, "bestmove ", from), 1u) << where() << ": " << go;
    if (!deterministic) {
      history_clean_ = false;
    } else if (history_clean_) {
      answers.push_back({query_, line});
    }
  }

  // Ends the session by "quit", by the end of input in the middle of a
  // line, or by the end of input during an infinite search, which must be
  // answered; each time the program exits with status 0.
  void finish() {
    const int how = rng_.below(3);
    const size_t from = child_.output.size();
    if (how == 0) send("quit\n");
    if (how == 1) send("isre");
    if (how == 2) send("position startpos\ngo infinite\n");
    close_input(child_);
    ASSERT_TRUE(wait_exit(child_, STOP_MS + HANG_MS)) << program_ << " did not exit";
    EXPECT_EQ(child_.exit_status, 0) << program_;
    EXPECT_EQ(child_.error, "") << program_;
    if (how == 2) {
      EXPECT_EQ(count_of(child_.output, "bestmove ", from), 1u) << program_;
    }
  }
};

}  // namespace

TEST(Stress, RandomGamesAnsweredInTimeAndAlikeByBothPrograms) {
  const uint64_t seed = env_number("VELMOR_STRESS_SEED", DEFAULT_SEED);
  const int games = (int)env_number("VELMOR_STRESS_GAMES", DEFAULT_GAMES);
  SCOPED_TRACE("VELMOR_STRESS_SEED=" + std::to_string(seed) + " VELMOR_STRESS_GAMES=" + std::to_string(games));
  StressRun run64(VELMOR64_PATH, seed);
  run64.play(games);
  if (testing::Test::HasFatalFailure() || !*VELMOR32_PATH) return;
  StressRun run32(VELMOR32_PATH, seed);
  run32.play(games);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(run64.answers.size(), run32.answers.size());
  EXPECT_FALSE(run64.answers.empty());
  for (size_t i = 0; i < run64.answers.size(); i++) {
    EXPECT_EQ(run64.answers[i].query, run32.answers[i].query);
    EXPECT_EQ(run64.answers[i].line, run32.answers[i].line) << "query " << run64.answers[i].query;
  }
}
