// The command interpreter on an Engine: tokens, "go" parsing, "position",
// "setoption", "set"/"unset" and the idle gate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/position.h"
#include "game_line.h"
#include "search/engine.h"
#include "search/strength.h"
#include "search/timeman.h"
#include "search/threads.h"
#include "search/tt.h"
#include "eval/evaluate.h"
#include "core/output.h"
#include "uci/uci.h"

namespace {

// An idle engine on the start position; the Engine is too large for the stack.
class Uci : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite and TearDownTestSuite once after
  // the last, so all the tests share one heap Engine. What a test leaves in it is wiped by SetUp,
  // not by a new allocation.
  static void SetUpTestSuite() {
    engine = new Engine();
  }
  // The transposition table lives outside the Engine, so deleting the engine does not release it.
  // tt_free drops whatever table the last test left behind.
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    tt_free();
  }
  // Brings the shared engine back to the same idle state before each test. State held outside the
  // Engine is not reset here: a test that relies on the transposition table size or the thread
  // count has to set it up itself.
  void SetUp() override {
    // Zeroing comes first, since it also clears the options and the position; every field that
    // needs another value must be set after it. The cast to void* keeps compilers from warning
    // about memset on a class type.
    memset((void*)engine, 0, sizeof(Engine));
    // A nonzero stop means that no search is running. With the zero left by memset, "position",
    // "go", "set", "unset" and "eval" would all be ignored.
    engine->limits.stop = 1;
    engine->options.multipv = 1;
    engine->options.slow_mover = DEFAULT_SLOW_MOVER;
    engine->tables = main_eval_tables();
    set_start_position(engine->position);
  }

  // Runs one command line on the shared engine and returns what it wrote to stdout. The command's
  // effects on the engine stay, so the tables below can check both the text and the options after
  // one call. Captures cannot be nested, so this must not be called while another is open.
  static std::string output_of(const char* line) {
    testing::internal::CaptureStdout();
    handle_command(line, *engine);
    return testing::internal::GetCapturedStdout();
  }
  // The return builds a std::string from the local buffer, so the text outlives it.
  static std::string fen() {
    char buffer[FEN_BUFFER_SIZE];
    write_fen(engine->position, buffer);
    return buffer;
  }

  static Engine* engine;
};
Engine* Uci::engine;

// A well-known move generation test position with all four castling rights, so one move list can
// castle short for White and long for Black.
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Collects the tokens the way a caller of next_token has to: the call moves pos to the start of a
// token and sets len, and the caller then steps over it. For "go depth" it yields pos 0, len 2,
// then from pos 2 it yields pos 3, len 5. Without the step the same token would come back forever.
std::vector<std::string> tokens_of(const char* text) {
  std::vector<std::string> tokens;
  int pos = 0, len = 0;
  while (next_token(text, &pos, &len)) {
    tokens.emplace_back(text + pos, (size_t)len);
    pos += len;
  }
  return tokens;
}

TEST(NextToken, BlankBytesAreOneToThirtyTwoAndAboveOneTwentySeven) {
  // Byte 0x7f (127) stays part of "go\x7f", while 0x80 and 0xff separate tokens just as a space
  // does. In the last row the literal is split in two because "\x20b" would be read as one longer
  // hex escape.
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"go", {"go"}},
      {"  go  depth\t5\n", {"go", "depth", "5"}},
      {"\x01\x1fgo\x7f\x80x\xffy", {"go\x7f", "x", "y"}},
      {"a\x20" "b\x21", {"a", "b!"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST(NextToken, EndOfTextLeavesPositionAndLengthUntouched) {
  // pos starts just behind "ab", with only blanks left, and 77 is a marker. A failed call must not
  // even move pos over the trailing blanks.
  int pos = 2, len = 77;
  EXPECT_FALSE(next_token("ab   ", &pos, &len));
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(len, 77);
}

// Reading stops at the first byte that is not a digit, so "12ab" gives 12 and "1 2" gives 1, and
// text without digits gives 0. Leading zeros do not switch to octal: "0042" is 42. Values beyond
// 32 bits stop at the nearest limit instead of wrapping.
TEST(ReadInt, SignDigitsAndClamping) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"123", 123},         {"-45", -45},          {"+7", 7},
               {"12ab", 12},         {"abc", 0},            {"", 0},
               {"-", 0},             {"0042", 42},          {"1 2", 1},
               {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX},
               {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(read_int(c.text), c.value) << c.text;
}

TEST_F(Uci, CommandWordsMatchByPrefixAndCase) {
  // stop is cleared first so that a command that takes effect can be seen. "Stop" leaves it at 0
  // because case counts, while "stopnow" sets it because only the head of the word is compared.
  engine->limits.stop = 0;
  handle_command("Stop\n", *engine);
  EXPECT_EQ(engine->limits.stop, 0);
  handle_command("stopnow\n", *engine);
  EXPECT_EQ(engine->limits.stop, 1);

  EXPECT_EQ(output_of("isready\n"), "readyok\n");
  EXPECT_EQ(output_of("  isreadyx  \n"), "readyok\n");
  EXPECT_EQ(output_of("Isready\n"), "");
  EXPECT_EQ(output_of("uci\n"), "");
  EXPECT_EQ(output_of("\n"), "");
  EXPECT_EQ(output_of(""), "");
  EXPECT_EQ(output_of("debug\n"), "");
}

TEST_F(Uci, StopClearsPonderAndInfiniteButUcinewgameKeepsThem) {
  // A reference into the shared engine, so each check sees what handle_command has just written.
  SearchLimits& l = engine->limits;
  l.stop = 0;
  l.ponder = l.infinite = 1;
  handle_command("ucinewgame\n", *engine);
  EXPECT_EQ(l.stop, 1);
  EXPECT_EQ(l.ponder, 1);
  EXPECT_EQ(l.infinite, 1);
  // "ucinewgame" has already set stop, so it is cleared again; otherwise the check after "stop"
  // would pass even if that command did nothing.
  l.stop = 0;
  handle_command("stop\n", *engine);
  EXPECT_EQ(l.stop, 1);
  EXPECT_EQ(l.ponder, 0);
  EXPECT_EQ(l.infinite, 0);
}

// The argument follows the same rule as command words: "onx" counts as "on", "On" does not. A
// missing or unknown argument keeps the flag, which is why the bare "debug" row starts from 1 and
// has to stay there.
TEST_F(Uci, DebugSwitchesOnlyOnOnAndOff) {
  const struct {
    const char* line;
    int before, after;
  } cases[] = {{"debug on\n", 0, 1},    {"debug off\n", 1, 0}, {"debug\n", 1, 1},
               {"debug print\n", 0, 0}, {"debug onx\n", 0, 1}, {"debug On\n", 0, 0}};
  for (const auto& c : cases) {
    engine->limits.debug = c.before;
    handle_command(c.line, *engine);
    EXPECT_EQ(engine->limits.debug, c.after) << c.line;
  }
}

// The rows are filled by position, so the order of the fields is part of the table: " wtime 650
// winc 100" is written 650, 0, 100, with btime between the two. nodes is 64 bits wide because one
// row expects 12000000000, which does not fit in 32.
struct GoCase {
  const char* rest;
  int32_t wtime, btime, winc, binc, movestogo, depth;
  int64_t nodes;
  int32_t mate, movetime, ponder, infinite;
};

TEST_F(Uci, GoFillsEveryLimitAndResetsTheOthers) {
  // In " wtime btime 500" the word btime is taken as the value of wtime and reads as 0; 500 is
  // then an unknown token, so btime stays 0 as well. "x12" reads as 0 because it does not start
  // with a digit, whereas "12x" reads as 12.
  const GoCase cases[] = {
      {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {" wtime 650 winc 100\n", 650, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0},
      {" wtime 1 btime 2 winc 3 binc 4 movestogo 5 depth 6 nodes 7 mate 8 movetime 9", 1, 2, 3, 4,
       5, 6, 7, 8, 9, 0, 0},
      {" ponder wtime -500 btime +20", -500, 20, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {" infinite", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      // the value token is consumed whatever it is
      {" wtime btime 500", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {" depth", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {" depth x12 nodes 12x", 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0},
      // node counts beyond 32 bits; clock values clamped to 32 bits
      {" nodes 12000000000 wtime 99999999999", INT32_MAX, 0, 0, 0, 0, 0, 12000000000ll, 0, 0, 0, 0},
      // prefix keywords, unknown tokens skipped
      {" wtimex 10 bogus 3 depthy 4", 10, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0},
  };
  for (const GoCase& c : cases) {
    SearchLimits& l = engine->limits;
    // Every limit starts from a value the rows do not expect, so a field that parse_go forgets to
    // reset shows up as 99 instead of passing by chance.
    l.wtime = l.btime = l.winc = l.binc = l.movestogo = l.depth = l.nodes = l.mate = 99;
    l.movetime = l.ponder = l.infinite = 99;
    l.searchmoves[0] = 1234;
    l.debug = 1;
    parse_go(c.rest, *engine);
    EXPECT_EQ(l.wtime, c.wtime) << c.rest;
    EXPECT_EQ(l.btime, c.btime) << c.rest;
    EXPECT_EQ(l.winc, c.winc) << c.rest;
    EXPECT_EQ(l.binc, c.binc) << c.rest;
    EXPECT_EQ(l.movestogo, c.movestogo) << c.rest;
    EXPECT_EQ(l.depth, c.depth) << c.rest;
    EXPECT_EQ(l.nodes, c.nodes) << c.rest;
    EXPECT_EQ(l.mate, c.mate) << c.rest;
    EXPECT_EQ(l.movetime, c.movetime) << c.rest;
    EXPECT_EQ(l.ponder, c.ponder) << c.rest;
    EXPECT_EQ(l.infinite, c.infinite) << c.rest;
    EXPECT_EQ(l.searchmoves[0], 0u) << c.rest;
    // debug and stop are not set by "go" parameters. parse_go has to leave both alone: it only
    // fills in the limits, and stop still being 1 shows that it starts no search.
    EXPECT_EQ(l.debug, 1) << c.rest;
    EXPECT_EQ(l.stop, 1) << c.rest;
  }
}

TEST_F(Uci, OverlongTokenIsConsumedWholeAndComparedByItsHead) {
  const std::string junk(300, 'x');
  std::string rest = " " + junk + " depth 7";
  parse_go(rest.c_str(), *engine);
  EXPECT_EQ(engine->limits.depth, 7);
  // The first long token begins with "wtime" and so takes 50. The second ends in "movetime" but
  // begins with x, so it is unknown and the 9 after it is skipped. If a long token were read in
  // pieces, its tail could pass for a keyword and set movetime.
  rest = " wtime" + junk + " 50 " + junk + "movetime 9";
  parse_go(rest.c_str(), *engine);
  EXPECT_EQ(engine->limits.wtime, 50);
  EXPECT_EQ(engine->limits.movetime, 0);
  // A 300-digit value reads its first 127 digits, clamped.
  rest = " depth " + std::string(300, '9') + " nodes 3";
  parse_go(rest.c_str(), *engine);
  EXPECT_EQ(engine->limits.depth, INT32_MAX);
  // The other 173 digits belong to the same token and have to be skipped with it, so that "nodes"
  // is the next word seen.
  EXPECT_EQ(engine->limits.nodes, 3);
}

// The list ends at the first zero move; the size bound only matters if no zero is found. Moves are
// written for the engine's current position, so this has to run before that position changes.
std::vector<std::string> searchmoves_text(const Engine& engine) {
  std::vector<std::string> moves;
  for (int i = 0; i < SEARCHMOVES_SIZE && engine.limits.searchmoves[i]; i++)
    moves.push_back(coordinate_text(engine.limits.searchmoves[i], engine.position));
  return moves;
}

TEST_F(Uci, SearchmovesKeepsLegalMovesAndThenParsesOn) {
  parse_go(" searchmoves e2e4 wtime 900", *engine);
  EXPECT_EQ(searchmoves_text(*engine), (std::vector<std::string>{"e2e4"}));
  // "wtime" does not read as a move, so it ends the list and is handled as a keyword of its own.
  // It must not be swallowed as a failed move.
  EXPECT_EQ(engine->limits.wtime, 900);

  // e2e5 reads as a move but is not legal: dropped, the list goes on.
  parse_go(" searchmoves e2e4 e2e5 d2d4 depth 3", *engine);
  EXPECT_EQ(searchmoves_text(*engine), (std::vector<std::string>{"e2e4", "d2d4"}));
  EXPECT_EQ(engine->limits.depth, 3);

  // The call before left e2e4 and d2d4 in the list, so the empty result shows that parse_go clears
  // old moves even when no new ones follow.
  parse_go(" searchmoves", *engine);
  EXPECT_EQ(engine->limits.searchmoves[0], 0u);
}

TEST_F(Uci, SearchmovesBeyondTheRoomAreReadAndDropped) {
  // These are all twenty legal first moves, sixteen by pawns and four by knights, so none is
  // dropped for being illegal. SEARCHMOVES_SIZE - 1 has to stay below 20: otherwise nothing
  // overflows, and beyond 20 the iterator range below would pass the end of the vector.
  const std::vector<std::string> all = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                                        "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4",
                                        "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  std::string rest = " searchmoves";
  for (const std::string& m : all) rest += " " + m;
  rest += " movetime 700 ponder";
  engine->limits.ponder = 0;
  engine->limits.infinite = 55;
  parse_go(rest.c_str(), *engine);
  // One slot is reserved for the zero that ends the list, so only SEARCHMOVES_SIZE - 1 moves are
  // kept, in the order given.
  const std::vector<std::string> kept(all.begin(), all.begin() + SEARCHMOVES_SIZE - 1);
  EXPECT_EQ(searchmoves_text(*engine), kept);
  EXPECT_EQ(engine->limits.searchmoves[SEARCHMOVES_SIZE - 1], 0u);
  // Moves without room are still read as moves. Were the list left at the first of them, the words
  // after it would have to be skipped one by one as unknown tokens; either way "movetime" and
  // "ponder" must still be found.
  EXPECT_EQ(engine->limits.movetime, 700);
  EXPECT_EQ(engine->limits.ponder, 1);
  EXPECT_EQ(engine->limits.infinite, 0);
}

TEST_F(Uci, PositionStartposWithMoves) {
  handle_command("position startpos moves e2e4 e7e5 g1f3\n", *engine);
  EXPECT_EQ(engine->position.undo_count, 3);
  EXPECT_EQ(fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  // A new "position" starts from scratch.
  handle_command("position startpos moves e2e4 e7e5\n", *engine);
  // Two plies have been played from a fresh start, so White is to move and the count is 2. Adding
  // to the old game would give 5.
  EXPECT_EQ(engine->position.side_to_move, WHITE);
  EXPECT_EQ(engine->position.undo_count, 2);
}

TEST_F(Uci, PositionMoveListEndsAtTheFirstUnplayableMove) {
  // Nothing after the failing move is tried, even where it could be played: b8c6 after "x9x9" is
  // not counted. In the second row the king on e2 may not step to e3, since the bishop on c5
  // reaches it through d4; in the fifth the queen on g5 covers d2 through f4 and e3. "movesx"
  // passes as "moves" by its head, but a move without that word is ignored.
  const struct {
    const char* line;
    int played;
  } cases[] = {
      {"position startpos moves e2e4 e7e5 g1f3 x9x9 b8c6\n", 3},  // unreadable
      {"position startpos moves e2e4 e7e5 e1e2 f8c5 e2e3\n", 4},  // into the bishop's line
      {"position startpos moves e2e4 e7e5 e4e5 d7d5\n", 2},       // blocked pawn
      {"position startpos moves e2e4 e7e5 e1g1 d7d5\n", 2},       // castling through pieces
      {"position startpos moves d2d4 e7e5 c1g5 d8g5 e1d2\n", 4},  // walks into the queen's line
      {"position startpos moves\n", 0},
      {"position startpos movesx e2e4\n", 1},
      {"position startpos e2e4\n", 0},
  };
  for (const auto& c : cases) {
    set_start_position(engine->position);
    make_move(engine->position, 0);  // a marker the command must wipe
    handle_command(c.line, *engine);
    EXPECT_EQ(engine->position.undo_count, c.played) << c.line;
  }
}

TEST_F(Uci, PositionFenSetsExactlyThatPosition) {
  std::string line = std::string("position fen ") + KIWIPETE + "\n";
  handle_command(line.c_str(), *engine);
  // Comparing the text written back covers the board, side to move, castling rights, en passant
  // square and both counters in one check.
  EXPECT_EQ(fen(), KIWIPETE);
  EXPECT_EQ(engine->position.undo_count, 0);

  line = std::string("position fen ") + KIWIPETE + " moves e1g1 e8c8\n";
  handle_command(line.c_str(), *engine);
  EXPECT_EQ(engine->position.undo_count, 2);
  // Both castlings are quiet moves, so the halfmove clock goes from 0 to 2, and Black's move
  // raises the move number from 1 to 2. No castling rights are left.
  EXPECT_EQ(fen(), "2kr3r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R4RK1 w - - 2 2");

  // Chess960: a Shredder castling field, castling as king takes rook.
  handle_command("position fen 1r2k2r/8/8/8/8/8/8/R1K4R w HAhb - 0 1 moves c1h1\n", *engine);
  // The king on c1 "takes" its own rook on h1, which puts the king on g1 and the rook on f1.
  // White's rights are gone; Black's are still written as the rook files b and h. Only White has
  // moved, so the move number stays 1.
  EXPECT_EQ(fen(), "1r2k2r/8/8/8/8/8/8/R4RK1 b bh - 1 1");
  EXPECT_EQ(engine->position.undo_count, 1);
}

TEST_F(Uci, FailedOrIncompletePositionKeepsThePreviousPosition) {
  handle_command("position startpos moves e2e4\n", *engine);
  const std::string before = fen();
  // The FEN row has only seven ranks. "position somethingelse moves e7e5" names a move that is
  // legal in the position held, so it would show if the move list were played without a valid
  // start. The undo count is checked too, because the game history has to survive along with the
  // board.
  const char* const lines[] = {
      "position\n",
      "position fen\n",
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1\n",
      "position fen garbage\n",
      "position somethingelse moves e7e5\n",
      "Position startpos\n",
  };
  for (const char* line : lines) {
    handle_command(line, *engine);
    EXPECT_EQ(fen(), before) << line;
    EXPECT_EQ(engine->position.undo_count, 1) << line;
  }
}

TEST_F(Uci, LongGameLineKeepsBeingPlayedWithinTheRoom) {
  // static keeps the Position, which carries its own undo records, off the stack. legal_game_line
  // fills it with the result of the same moves, as the reference for the engine.
  static Position expected;
  const std::vector<std::string> moves = legal_game_line(1600, expected);
  ASSERT_EQ(moves.size(), 1600u);
  const std::string line = position_line(moves);
  // The command has to fit the line buffer, otherwise the test would describe a line longer than
  // the program's own limit.
  ASSERT_LT(line.size(), (size_t)LINE_BUFFER_SIZE);
  handle_command(line.c_str(), *engine);
  const Position& p = engine->position;
  EXPECT_EQ(p.key, expected.key);
  EXPECT_EQ(memcmp(p.board, expected.board, sizeof p.board), 0);
  EXPECT_EQ(p.side_to_move, expected.side_to_move);
  EXPECT_EQ(p.halfmove_clock, expected.halfmove_clock);
  EXPECT_EQ(p.move_number, expected.move_number);
  // The engine may hold fewer records than the 1600 moves played, so the count is checked against
  // the room, not against expected.undo_count.
  EXPECT_LE(p.undo_count, GAME_UNDO_ROOM);
  // The records within the halfmove clock's reach (up to the bound kept)
  // survive, each holding the key of the position before its move.
  const int reach = p.halfmove_clock < GAME_UNDO_KEEP ? p.halfmove_clock : GAME_UNDO_KEEP;
  EXPECT_GE(p.undo_count, reach);
  // Taking the smaller of the two counts keeps the index into expected.undo from going below zero.
  const int compared = reach < expected.undo_count ? reach : expected.undo_count;
  // Records are matched from the newest backwards, because the two histories can differ in length
  // and only their ends line up. The keys matter for finding repetitions, which cannot reach back
  // past the last capture or pawn move.
  for (int i = 1; i <= compared; i++)
    ASSERT_EQ(p.undo[p.undo_count - i].key, expected.undo[expected.undo_count - i].key) << i;
}

TEST_F(Uci, GameMovesNeverPassTheRoomKeptForTheSearch) {
  // Knights out and back: no pawn move or capture, so the clock keeps growing.
  static const char* const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // Four plies bring every knight home, so each move is legal again on the next round. The room is
  // checked after every single move, since a brief overrun would not be visible at the end.
  for (int i = 0; i < 1200; i++) {
    const std::string line = std::string("set ") + shuffle[i % 4] + "\n";
    handle_command(line.c_str(), *engine);
    ASSERT_LE(engine->position.undo_count, GAME_UNDO_ROOM) << i;
  }
  // The counters go on although old records may be dropped: 1200 quiet plies give a clock of 1200,
  // and 1 + 1200 / 2 gives move number 601.
  EXPECT_EQ(engine->position.halfmove_clock, 1200);
  EXPECT_EQ(engine->position.move_number, 601);
  EXPECT_GE(engine->position.undo_count, GAME_UNDO_KEEP);
  // "unset" takes back what was kept, then stops.
  for (int i = 0; i < 2000; i++) handle_command("unset\n", *engine);
  // Asking 2000 times is more than the 1200 moves played, so the surplus calls find no record and
  // must do nothing. Only the count is checked: once records have been dropped, taking back the
  // rest need not lead to the start position.
  EXPECT_EQ(engine->position.undo_count, 0);
}

TEST_F(Uci, SetAndUnsetPlayAndTakeBackLegalMovesWhenIdle) {
  // Taking back both moves has to restore this exact key, which also covers side to move, castling
  // and en passant state.
  const uint64_t start_key = engine->position.key;
  handle_command("set e2e4\n", *engine);
  EXPECT_EQ(engine->position.undo_count, 1);
  handle_command("set e7e6 extra\n", *engine);
  EXPECT_EQ(engine->position.undo_count, 2);
  handle_command("set e4e6\n", *engine);  // not a legal move
  handle_command("set\n", *engine);
  handle_command("setoption name Hash value 0\n", *engine);  // not "set"
  EXPECT_EQ(engine->position.undo_count, 2);
  handle_command("unset\n", *engine);
  handle_command("unset\n", *engine);
  // Two moves were played, so this third "unset" finds nothing to take back and must leave the
  // position and the count alone.
  handle_command("unset\n", *engine);
  EXPECT_EQ(engine->position.undo_count, 0);
  EXPECT_EQ(engine->position.key, start_key);
}

TEST_F(Uci, PositionGoSetAndUnsetAreIgnoredDuringASearch) {
  handle_command("set e2e4\n", *engine);
  const uint64_t key = engine->position.key;
  // No search really runs; a zero stop is all the commands look at. The moves in the lines are
  // chosen to be visible: each would change the key, the count or the depth if it got through.
  engine->limits.stop = 0;
  const char* const lines[] = {"position startpos\n", "position startpos moves d2d4\n",
                               "set e7e5\n", "unset\n", "go depth 1\n"};
  for (const char* line : lines) {
    handle_command(line, *engine);
    EXPECT_EQ(engine->position.key, key) << line;
    EXPECT_EQ(engine->position.undo_count, 1) << line;
    EXPECT_EQ(engine->limits.stop, 0) << line;
    // depth is still the 0 from SetUp, so "go depth 1" was turned away before its limits were
    // parsed.
    EXPECT_EQ(engine->limits.depth, 0) << line;
  }
}

// The options of the first set (Hash, MultiPV, FEN_Export) change nothing
// for a value they cannot take, and say why in one line; a value with bytes
// after its number is read as the number, with a note.
TEST_F(Uci, SetoptionFollowsTheOptionTable) {
  // Starts at 32768 buckets, so the first row, which asks for 1 MB and expects 16384, is a real
  // change.
  ASSERT_TRUE(tt_allocate(2));
  // The rows build on each other: each expects the state left by the one before, so inserting or
  // moving a row changes what the later ones must say. Sizes round up to a power of two, so 3 MB
  // gives 65536 buckets. Only bytes attached to the number draw a note ("2mb" read as 2); a
  // separate word such as "junk" is passed over in silence.
  const struct {
    const char* line;
    uint32_t buckets;
    int multipv, fen_export;
    const char* says;
  } cases[] = {
      {"setoption name Hash value 1\n", 16384, 1, 0, ""},
      {"setoption name Hash value 0\n", 16384, 1, 0,
       "info string ERROR: Hash: 0 is outside 1 to 8192, nothing changed\n"},
      {"setoption name Hash value 8193\n", 16384, 1, 0,
       "info string ERROR: Hash: 8193 is outside 1 to 8192, nothing changed\n"},
      {"setoption name Hash value 99999999999\n", 16384, 1, 0,
       "info string ERROR: Hash: 99999999999 is outside 1 to 8192, nothing changed\n"},
      {"setoption name Hash value 9000x\n", 16384, 1, 0,
       "info string ERROR: Hash: '9000x' (read as 9000) is outside 1 to 8192, nothing changed\n"},
      {"setoption name hash value 3\n", 65536, 1, 0, ""},
      {"setoption name HASH value 1\n", 16384, 1, 0, ""},
      {"setoption name Hash\n", 16384, 1, 0, "info string ERROR: Hash: no value, nothing changed\n"},
      {"setoption name Hash value\n", 16384, 1, 0,
       "info string ERROR: Hash: no value, nothing changed\n"},
      {"setoption name Hash 3\n", 16384, 1, 0, "info string ERROR: Hash: no value, nothing changed\n"},
      {"setoption name Hash value big\n", 16384, 1, 0,
       "info string ERROR: Hash: 'big' has no digits, nothing changed\n"},
      {"setoption name Hash value -\n", 16384, 1, 0,
       "info string ERROR: Hash: '-' has no digits, nothing changed\n"},
      {"setoption Hash value 3\n", 16384, 1, 0, ""},
      {"setoption name Hash value 3 junk\n", 65536, 1, 0, ""},
      {"setoption name Hashes valuex 2mb\n", 32768, 1, 0, "info string Hash: '2mb' read as 2\n"},
      {"setoption name MultiPV value 11\n", 32768, 1, 0,
       "info string ERROR: MultiPV: 11 is outside 1 to 10, nothing changed\n"},
      {"setoption name MultiPV value 0\n", 32768, 1, 0,
       "info string ERROR: MultiPV: 0 is outside 1 to 10, nothing changed\n"},
      {"setoption name MultiPV value -1\n", 32768, 1, 0,
       "info string ERROR: MultiPV: -1 is outside 1 to 10, nothing changed\n"},
      {"setoption name MultiPV value 10\n", 32768, 10, 0, ""},
      {"setoption name MultiPV value +4\n", 32768, 4, 0, ""},
      {"setoption name MultiPV value 3x\n", 32768, 3, 0, "info string MultiPV: '3x' read as 3\n"},
      {"setoption name MultiPV value 4.9\n", 32768, 4, 0, "info string MultiPV: '4.9' read as 4\n"},
      {"setoption name MultiPV value x3\n", 32768, 4, 0,
       "info string ERROR: MultiPV: 'x3' has no digits, nothing changed\n"},
      {"setoption name MultiPV\n", 32768, 4, 0,
       "info string ERROR: MultiPV: no value, nothing changed\n"},
      {"setoption name FEN_Export value Shredder\n", 32768, 4, 2, ""},
      {"setoption name FEN_Export value Arena\n", 32768, 4, 2, ""},
      {"setoption name FEN_Export\n", 32768, 4, 2,
       "info string ERROR: FEN_Export: no value, nothing changed\n"},
      {"setoption name FEN_Export value Chess960\n", 32768, 4, 2,
       "info string ERROR: FEN_Export: 'Chess960' is none of Arena, X-FEN, Shredder, Standard, "
       "nothing changed\n"},
      {"setoption name FEN_Export value X-FEN\n", 32768, 4, 1, ""},
      {"setoption name FEN_Export value Standard\n", 32768, 4, 0, ""},
      {"setoption name fen_export value shredder\n", 32768, 4, 2, ""},
      {"setoption name multipv value 3\n", 32768, 3, 2, ""},
      {"setoption name FEN_Export value x-fen\n", 32768, 3, 1, ""},
      {"setoption name Nonsense value 5\n", 32768, 3, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_of(c.line), c.says) << c.line;
    EXPECT_EQ(tt_bucket_count, c.buckets) << c.line;
    // A refused or repeated Hash value must never leave the engine without a table.
    EXPECT_NE(tt_buckets, nullptr) << c.line;
    EXPECT_EQ(engine->options.multipv, c.multipv) << c.line;
    EXPECT_EQ(engine->options.fen_export, c.fen_export) << c.line;
  }
}

// The later options: a check value is true or false in any case, or it
// changes nothing; a number beyond a spin option's range is taken as the
// nearest end of it; each such value is named in one line.
TEST_F(Uci, AddedOptionsTakeNamesOfSeveralWordsAndAnyCase) {
  ASSERT_TRUE(tt_allocate(1));
  // SetUp leaves this at 0, which is also a legal value and the lower clamp. Starting from 30
  // tells "unchanged" apart from "set to 0".
  engine->options.move_overhead = 30;
  // Rows carry their state on to the next. Unlike Hash and MultiPV, an out-of-range Move Overhead
  // still changes the option: 5001 becomes 5000 and -1 becomes 0, with a line naming the value
  // taken. Several blanks inside a name count as one, but "Move" alone does not select "Move
  // Overhead".
  const struct {
    const char* line;
    int uci_chess960, ponder, move_overhead;
    const char* says;
  } cases[] = {
      {"setoption name UCI_Chess960 value true\n", 1, 0, 30, ""},
      {"setoption name uci_chess960 value maybe\n", 1, 0, 30,
       "info string ERROR: UCI_Chess960: 'maybe' is neither true nor false, nothing changed\n"},
      {"setoption name UCI_Chess960 value FALSE\n", 0, 0, 30, ""},
      {"setoption name UCI_Chess960 value truex\n", 0, 0, 30,
       "info string ERROR: UCI_Chess960: 'truex' is neither true nor false, nothing changed\n"},
      {"setoption name UCI_Chess960 value 1\n", 0, 0, 30,
       "info string ERROR: UCI_Chess960: '1' is neither true nor false, nothing changed\n"},
      {"setoption name UCI_Chess960 value on\n", 0, 0, 30,
       "info string ERROR: UCI_Chess960: 'on' is neither true nor false, nothing changed\n"},
      {"setoption name Ponder value True\n", 0, 1, 30, ""},
      {"setoption name Ponder value fals\n", 0, 1, 30,
       "info string ERROR: Ponder: 'fals' is neither true nor false, nothing changed\n"},
      {"setoption name Ponder\n", 0, 1, 30, "info string ERROR: Ponder: no value, nothing changed\n"},
      {"setoption name Move Overhead value 250\n", 0, 1, 250, ""},
      {"setoption name move  overhead value 0\n", 0, 1, 0, ""},
      {"setoption name Move Overhead value 5001\n", 0, 1, 5000,
       "info string ERROR: Move Overhead: 5001 is outside 0 to 5000, 5000 taken\n"},
      {"setoption name Move Overhead value -1\n", 0, 1, 0,
       "info string ERROR: Move Overhead: -1 is outside 0 to 5000, 0 taken\n"},
      {"setoption name Move Overhead value 5000 junk\n", 0, 1, 5000, ""},
      {"setoption name Move Overhead value 9999ms\n", 0, 1, 5000,
       "info string ERROR: Move Overhead: '9999ms' (read as 9999) is outside 0 to 5000, 5000 taken\n"},
      {"setoption name Move Overhead value 40ms\n", 0, 1, 40,
       "info string Move Overhead: '40ms' read as 40\n"},
      {"setoption name Move Overhead value none\n", 0, 1, 40,
       "info string ERROR: Move Overhead: 'none' has no digits, nothing changed\n"},
      {"setoption name Move value 100\n", 0, 1, 40, ""},
      {"setoption name Move Overhead\n", 0, 1, 40,
       "info string ERROR: Move Overhead: no value, nothing changed\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_of(c.line), c.says) << c.line;
    EXPECT_EQ(engine->options.uci_chess960, c.uci_chess960) << c.line;
    EXPECT_EQ(engine->options.ponder, c.ponder) << c.line;
    EXPECT_EQ(engine->options.move_overhead, c.move_overhead) << c.line;
  }
  // A name of more words than the name buffer holds is cut, never written
  // past its end (the sanitizer runs see that).
  std::string long_line = "setoption name Move";
  // The name grows to 4 + 100 * 9 = 904 bytes.
  for (int i = 0; i < 100; ++i) long_line += " Overhead";
  EXPECT_EQ(output_of((long_line + " value 7\n").c_str()), "");
  // With UCI_Chess960 castling is written king takes rook, whatever FEN_Export says.
  for (int fen_export = 0; fen_export <= 2; ++fen_export) {
    engine->options.fen_export = fen_export;
    engine->options.uci_chess960 = 1;
    EXPECT_EQ(output_notation(engine->options), DIALECT_SHREDDER);
    engine->options.uci_chess960 = 0;
    // With the switch off, output_notation returns fen_export itself, so the option's values 0 to
    // 2 and the dialect constants have to keep the same numbering.
    EXPECT_EQ(output_notation(engine->options), fen_export);
  }
}

// UCI_Elo: within the range as given, beyond it the nearest end, which a
// GUI offering a wider range (Stockfish's 1320 to 3190) gets instead of
// the weakest level.
TEST_F(Uci, UciEloTakesTheNearestEndOfItsRange) {
  // The expected texts are built from the constants, so they follow a change of the range. The
  // literal rows still need 500 below the minimum, 1320 inside the range and 2000 above the
  // maximum.
  const std::string low = std::to_string(STRENGTH_ELO_MIN);
  const std::string high = std::to_string(STRENGTH_ELO_MAX);
  const std::string range = low + " to " + high;
  const struct {
    std::string value;
    int elo;
    std::string says;
  } cases[] = {
      {std::to_string(STRENGTH_ELO_MIN + 1), STRENGTH_ELO_MIN + 1, ""},
      {high, STRENGTH_ELO_MAX, ""},
      {low, STRENGTH_ELO_MIN, ""},
      {"3190", STRENGTH_ELO_MAX, "info string ERROR: UCI_Elo: 3190 is outside " + range + ", " + high + " taken\n"},
      {"2000", STRENGTH_ELO_MAX, "info string ERROR: UCI_Elo: 2000 is outside " + range + ", " + high + " taken\n"},
      {"1320x", 1320, "info string UCI_Elo: '1320x' read as 1320\n"},
      {"500", STRENGTH_ELO_MIN, "info string ERROR: UCI_Elo: 500 is outside " + range + ", " + low + " taken\n"},
      {"-5", STRENGTH_ELO_MIN, "info string ERROR: UCI_Elo: -5 is outside " + range + ", " + low + " taken\n"},
      {"strong", STRENGTH_ELO_MIN, "info string ERROR: UCI_Elo: 'strong' has no digits, nothing changed\n"},
  };
  for (const auto& c : cases) {
    const std::string line = "setoption name UCI_Elo value " + c.value + "\n";
    EXPECT_EQ(output_of(line.c_str()), c.says) << line;
    EXPECT_EQ(engine->options.uci_elo, c.elo) << line;
  }
}

TEST_F(Uci, SlowMoverShowWdlAndAnalyseModeFollowTheOptionTable) {
  // Each row checks all three options, so one that writes into another's field is caught. Both
  // ends of the Slow Mover range, 10 and 1000, are accepted without a message, while 9 and 1001
  // are moved to them with one.
  const struct {
    const char* line;
    int slow_mover, show_wdl, analyse_mode;
    const char* says;
  } cases[] = {
      {"setoption name Slow Mover value 250\n", 250, 0, 0, ""},
      {"setoption name slow mover value 9\n", 10, 0, 0,
       "info string ERROR: Slow Mover: 9 is outside 10 to 1000, 10 taken\n"},
      {"setoption name Slow Mover value 1001\n", 1000, 0, 0,
       "info string ERROR: Slow Mover: 1001 is outside 10 to 1000, 1000 taken\n"},
      {"setoption name Slow Mover value 10\n", 10, 0, 0, ""},
      {"setoption name Slow Mover value 1000\n", 1000, 0, 0, ""},
      {"setoption name Slow Mover\n", 1000, 0, 0,
       "info string ERROR: Slow Mover: no value, nothing changed\n"},
      {"setoption name Slow Mover value 100\n", 100, 0, 0, ""},
      {"setoption name UCI_ShowWDL value true\n", 100, 1, 0, ""},
      {"setoption name uci_showwdl value no\n", 100, 1, 0,
       "info string ERROR: UCI_ShowWDL: 'no' is neither true nor false, nothing changed\n"},
      {"setoption name UCI_AnalyseMode value true\n", 100, 1, 1, ""},
      {"setoption name UCI_ShowWDL value false\n", 100, 0, 1, ""},
      {"setoption name UCI_AnalyseMode value FALSE\n", 100, 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_of(c.line), c.says) << c.line;
    EXPECT_EQ(engine->options.slow_mover, c.slow_mover) << c.line;
    EXPECT_EQ(engine->options.show_wdl, c.show_wdl) << c.line;
    EXPECT_EQ(engine->options.analyse_mode, c.analyse_mode) << c.line;
  }
}

// A log's name is the rest of the line: inner blanks and bytes above 127
// kept, the line feed and trailing blanks dropped. "<empty>", the default
// as announced, closes it like an empty value.
TEST_F(Uci, DebugLogFileNameIsTheRestOfTheLine) {
  // The two blanks and the two-byte character test that the name is not split into tokens. The
  // process id keeps test runs at the same time from sharing a file.
  const std::string name = ::testing::TempDir() + "velmor  log \xc3\xa9 " + std::to_string(getpid());
  // A file left by an earlier run could add to the bytes counted below.
  std::remove(name.c_str());
  EXPECT_EQ(output_of(("setoption name Debug Log File value " + name + " \t\r\n").c_str()), "");
  EXPECT_TRUE(debug_log_open());
  EXPECT_EQ(output_of("isready\n"), "readyok\n");
  // The log is closed before it is read, so that everything written to it has reached the file.
  EXPECT_EQ(output_of("setoption name Debug Log File value <empty>\n"), "");
  EXPECT_FALSE(debug_log_open());
  FILE* file = std::fopen(name.c_str(), "r");
  ASSERT_NE(file, nullptr) << name;
  char text[64] = {0};
  // "<< " is 3 bytes and "readyok\n" is 8, which makes 11. Finding the file under the exact name
  // also shows that the trailing blanks were cut. One byte of the zeroed buffer is left as the
  // terminator for the comparison.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 11u);
  std::fclose(file);
  EXPECT_STREQ(text, "<< readyok\n");
  std::remove(name.c_str());
  // Unlike the other options, this one accepts a missing value without an error line.
  EXPECT_EQ(output_of("setoption name Debug Log File\n"), "");
  EXPECT_FALSE(debug_log_open());
}

// "eval" prints its table between searches only; the table's last line is
// the static evaluation the search uses for the side to move.
TEST_F(Uci, EvalEndsWithTheStaticEvaluationOfTheSideToMove) {
  // The second and third positions have Black to move, and in the last one only White has pieces
  // besides the king. A score printed from White's side would have the wrong sign there.
  for (const char* line : {"position startpos\n", "position fen " "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1\n",
                           "position fen 7k/8/8/8/8/8/8/3KBN2 b - - 0 1\n"}) {
    handle_command(line, *engine);
    const std::string table = output_of("eval\n");
    const size_t last = table.rfind("Static evaluation (side to move): ");
    ASSERT_NE(last, std::string::npos) << table;
    EvalStats stats{};
    // The label is 34 characters long, so the number starts right behind it, and stoi stops at the
    // line feed. evaluate gets the full score window, so the comparison does not depend on
    // narrower bounds.
    EXPECT_EQ(std::stoi(table.substr(last + 34)),
              evaluate(engine->position, -MATE_VALUE, MATE_VALUE, stats))
        << table;
    EXPECT_EQ(table.back(), '\n');
    EXPECT_EQ(table.find(" \n"), std::string::npos) << "trailing blank";
  }
  engine->limits.stop = 0;
  EXPECT_EQ(output_of("eval\n"), "");
  engine->limits.stop = 1;
}

TEST_F(Uci, ThreadsStartBetweenSearchesAndWaitDuringOne) {
  engine->options.threads = 1;
  // option is the value stored in the engine, count the number of threads that exist. When idle
  // both change together; while searching only the option does, so 257 is stored as 256 with the
  // count still at 1. The rows asking for 256 are all marked as searching, so that many threads
  // are never started.
  const struct {
    const char* line;
    int searching;
    int option, count;
    const char* says;
  } cases[] = {
      {"setoption name Threads value 3\n", 0, 3, 3, ""},
      {"setoption name threads value 0\n", 0, 1, 1,
       "info string ERROR: Threads: 0 is outside 1 to 256, 1 taken\n"},
      {"setoption name Threads value 257\n", 1, 256, 1,
       "info string ERROR: Threads: 257 is outside 1 to 256, 256 taken\n"},
      {"setoption name Threads value 3\n", 0, 3, 3, ""},
      {"setoption name Threads value 256x\n", 1, 256, 3,  // kept for the next "go"
       "info string Threads: '256x' read as 256\n"},
      {"setoption name Threads value 1\n", 0, 1, 1, ""},
  };
  for (const auto& c : cases) {
    // The flag has to be set before the command runs, since that is when it decides between
    // starting the threads and only storing the number.
    engine->limits.stop = c.searching ? 0 : 1;
    EXPECT_EQ(output_of(c.line), c.says) << c.line;
    EXPECT_EQ(engine->options.threads, c.option) << c.line;
    EXPECT_EQ(threads_count(), c.count) << c.line;
  }
  // The last row has also brought the thread count back to 1, which SetUp would not do because the
  // threads live outside the Engine.
  engine->limits.stop = 1;
}

TEST_F(Uci, ClearHashEmptiesTheTableAndTheCaches) {
  ASSERT_TRUE(tt_allocate(1));
  const uint64_t key = 0x123456789abcdefull;
  tt_store(key, 1, 5, BOUND_EXACT, 42, 0);
  eval_cache_store(key, 77);
  uint64_t data = 0;
  // Makes sure the entry was there at all; without this, the failed probe after clearing would
  // prove nothing.
  ASSERT_TRUE(tt_probe(key, &data));
  EXPECT_EQ(output_of("setoption name clear hash\n"), "");
  EXPECT_FALSE(tt_probe(key, &data));
  EXPECT_EQ(tt_hashfull(), 0.0);
  // Looks straight into the slot this key maps to by its low bits. The stored key must be gone, as
  // a matching one would hand out the old value 77 again.
  EXPECT_NE(eval_cache[key & (EVAL_CACHE_SIZE - 1)].key, key);
}

// Options are not held back by the idle gate that stops "position" and "set": with stop at 0 both
// values take effect at once, and the table grows from 16384 to 32768 buckets.
TEST_F(Uci, SetoptionWorksDuringASearch) {
  ASSERT_TRUE(tt_allocate(1));
  engine->limits.stop = 0;
  handle_command("setoption name MultiPV value 3\n", *engine);
  handle_command("setoption name Hash value 2\n", *engine);
  EXPECT_EQ(engine->options.multipv, 3);
  EXPECT_EQ(tt_bucket_count, 32768u);
}

}  // namespace
