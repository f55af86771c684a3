// Program entry: start-up, the command-line modes and the UCI loop.
#include <cstdio>
#include <cstring>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/platform.h"
#include "core/position.h"
#include "search/engine.h"
#include "search/tt.h"
#include "tools/bench.h"
#include "tools/listmoves.h"
#include "tools/perft.h"
#include "tools/suite.h"
#include "tools/verify.h"
#include "uci/uci.h"

namespace {

constexpr const char* VELMOR_VERSION = "1.0";

constexpr const char* USAGE =
    "Usage: velmor [MODE ARGUMENTS...]\n"
    "Without arguments Velmor speaks UCI on standard input and output (send \"uci\").\n"
    "Modes (a FEN is one argument, so quote it):\n"
    "  perft DEPTH FEN [THREADS [HASH_MB]]      count the move tree, with move kinds\n"
    "  divide DEPTH FEN [THREADS [HASH_MB]]     a perft report below each root move\n"
    "  perftsuite IN OUT [THREADS [HASH_MB]]    check a suite file's perft counts\n"
    "  escapes DEPTH FEN OUT                    write the positions in check, with evasions\n"
    "  epcheck DEPTH FEN OUT                    write the double pushes beside an enemy pawn\n"
    "  listmoves IN OUT                         list the legal moves of a suite's positions\n"
    "  bench [DEPTH [THREADS [HASH_MB]]]        search the bench positions, print nodes and nps\n"
    "  --help, -h                               this text\n"
    "  --version                                the name and version\n"
    "A mode given without all of its arguments (e.g. \"perft 5\") is not run:\n"
    "the program speaks UCI as without arguments.\n"
    "Examples:\n"
    "  velmor perft 5 \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"\n"
    "  velmor divide 3 \"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\"\n"
    "  velmor perftsuite suite.epd report.txt 4 256\n"
    "      (suite.epd: one line per position, e.g.\n"
    "       rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 ;D1 20 ;D2 400 ;D3 8902)\n"
    "  velmor escapes 3 \"4k3/8/8/8/8/8/8/R3K2R b KQ - 0 1\" escapes.txt\n"
    "  velmor epcheck 4 \"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1\" ep.txt\n"
    "  velmor listmoves suite.epd moves.txt\n"
    "  velmor bench 12 4 64\n"
    "Exit status: 0 done; 1 an unreadable FEN or depth (ERROR), a file that\n"
    "cannot be opened, or a failed suite case; 2 a number argument that is not\n"
    "a whole number (it is read up to its first other character).\n"
    "The UCI options and commands are described in the manual page velmor(6)\n"
    "and in the README.\n";

// Answers a first argument --help, -h or --version; false for any other.
bool run_manners(int argc, char** argv) {
  if (argc < 2) return false;
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
    fputs(USAGE, stdout);
  } else if (strcmp(argv[1], "--version") == 0) {
    printf("Velmor %s\n", VELMOR_VERSION);
  } else {
    return false;
  }
  return true;
}

Engine engine;
Position tools_position;  // the modes' own board; UCI commands never touch it
char input_line[LINE_BUFFER_SIZE];

// A mode word is recognised when the argument begins with it.
bool mode_is(const char* argument, const char* word) {
  return strncmp(argument, word, strlen(word)) == 0;
}

// Set when a number argument of a mode is not a whole number; the run goes
// on with the number as read, and the exit status is 2.
bool loose_argument;

// A number argument of a mode (DEPTH, THREADS, HASH_MB), read as numbers
// are: an optional sign, then digits up to the first other byte, none
// giving 0. Text that is not a whole number is said on standard error.
int32_t mode_number(const char* what, const char* text) {
  const int32_t value = read_int(text);
  if (!is_whole_number(text)) {
    fprintf(stderr, "%s '%s' read as %d\n", what, text, (int)value);
    loose_argument = true;
  }
  return value;
}

// "ERROR" on standard output for a FEN the reader refuses, and why on
// standard error.
bool load_tools_position(const char* fen) {
  int stop_index = 0;
  const char* reason = "";
  if (read_fen(tools_position, fen, &stop_index, &reason)) return true;
  fputs("ERROR\n", stdout);
  fprintf(stderr, "FEN refused: %s\n", reason);
  return false;
}

// escapes and epcheck: depth, FEN, output file; then what they found, on
// standard output.
int run_verification(char** argv, void (*run)(int, int, Position&, FILE*), bool escapes) {
  const int depth = mode_number("depth", argv[2]);
  if (!load_tools_position(argv[3])) return 1;
  FILE* file = open_mode_file(argv[4], "w");
  if (!file) return 1;
  clear_verify_counts();
  run(depth, 0, tools_position, file);
  fclose(file);
  const VerifyCounts& found = verify_counts;
  if (found.refused) return 1;
  const long long examined = found.examined, written = found.written;
  if (escapes)
    printf("escapes: %lld position%s examined, %lld in check, written to %s\n", examined,
           examined == 1 ? "" : "s", written, argv[4]);
  else
    printf("epcheck: %lld position%s examined, %lld double push%s beside an enemy pawn "
           "(%lld ep possible, %lld ep impossible), written to %s\n",
           examined, examined == 1 ? "" : "s", written, written == 1 ? "" : "es",
           (long long)found.possible, written - found.possible, argv[4]);
  return 0;
}

// The optional THREADS and HASH_MB after the two arguments of the perft,
// divide and perftsuite modes; without them the walks stay plain.
void configure_perft(int argc, char** argv) {
  if (argc <= 4) return;
  const int threads = mode_number("threads", argv[4]);
  perft_configure(threads, argc > 5 ? mode_number("hash_mb", argv[5]) : 0);
}

// perft and divide: depth, FEN.
int run_count(char** argv, bool (*run)(int, Position&)) {
  const int depth = mode_number("depth", argv[2]);
  if (!load_tools_position(argv[3])) return 1;
  return run(depth, tools_position) ? 0 : 1;
}

// Runs the diagnostic mode the arguments name and gives its exit status;
// -1 when they name none. These need the move rules alone, not the
// search's tables.
int run_tool_mode(int argc, char** argv) {
  if (argc < 4) return -1;
  const char* mode = argv[1];
  int status;
  if (mode_is(mode, "listmoves")) {
    status = list_moves(argv[2], argv[3]);
  } else if (mode_is(mode, "perftsuite")) {
    configure_perft(argc, argv);
    status = run_perft_suite(argv[2], argv[3]);
  } else if (argc >= 5 && mode_is(mode, "escapes")) {
    status = run_verification(argv, check_escapes, true);
  } else if (argc >= 5 && mode_is(mode, "epcheck")) {
    status = run_verification(argv, check_ep_flags, false);
  } else if (mode_is(mode, "perft")) {
    configure_perft(argc, argv);
    status = run_count(argv, perft_mode);
  } else if (mode_is(mode, "divide")) {
    configure_perft(argc, argv);
    status = run_count(argv, divide);
  } else {
    return -1;
  }
  perft_configure(1, 0);
  // A number that was not whole is a fault of the call itself: it outranks
  // what the run found.
  return loose_argument ? 2 : status;
}

}  // namespace

// The UCI dialogue always ends with status 0: here, through "quit", or at
// the end of standard input. A diagnostic mode ends with its own status.
int main(int argc, char** argv) {
#if defined(__i386__) && defined(__SSE2__)
  // Built for SSE2 (see VELMOR_ARCH32): an older processor is told so
  // instead of meeting an illegal instruction somewhere later.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2")) {
    fputs("This program needs a processor with SSE2; build it with -DVELMOR_ARCH32=-march=i686\n",
          stderr);
    return 1;
  }
#endif
  memset(input_line, 0, sizeof input_line);
  memset(&engine, 0, sizeof engine);
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);
  platform_start();
  if (run_manners(argc, argv)) return 0;
  init_attack_tables();
  init_keys();
  // A forced code path is a developer's setting: said where a run shows it.
  if (forced_code_kind() >= 0)
    fprintf(stderr, "code path: %s\n", CODE_KIND_NAMES[code_kind()]);
  // The diagnostic modes run before the transposition table and the
  // evaluation caches are set up, so they never pay for that memory.
  const int mode_status = run_tool_mode(argc, argv);
  if (mode_status >= 0) return mode_status;
  // The bench makes its own table: the 64 MB start-up table would only be
  // made resident (a page fault per page) to be freed unused.
  if (argc >= 2 && mode_is(argv[1], "bench")) {
    run_bench(argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr,
              argc > 4 ? argv[4] : nullptr);
    return 0;
  }
  engine_startup(engine);

  if (!read_input_line(input_line) || strncmp(input_line, "uci", 3) != 0) return 0;
  send_identification();
  while (read_input_line(input_line)) handle_command(input_line, engine);
  return 0;
}
