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

bool load_tools_position(const char* fen) {
  int stop_index = 0;
  if (read_fen(tools_position, fen, &stop_index)) return true;
  fputs("ERROR\n", stdout);
  return false;
}

// escapes and epcheck: depth, FEN, output file.
void run_verification(char** argv, void (*run)(int, int, Position&, FILE*)) {
  if (!load_tools_position(argv[3])) return;
  FILE* file = open_mode_file(argv[4], "w");
  if (!file) return;
  run(read_int(argv[2]), 0, tools_position, file);
  fclose(file);
}

// The optional THREADS and HASH_MB after the two arguments of the perft,
// divide and perftsuite modes; without them the walks stay plain.
void configure_perft(int argc, char** argv) {
  if (argc > 4) perft_configure(read_int(argv[4]), argc > 5 ? read_int(argv[5]) : 0);
}

// Runs the diagnostic mode the arguments name; false when they name none.
// These need the move rules alone, not the search's tables.
bool run_tool_mode(int argc, char** argv) {
  if (argc < 4) return false;
  const char* mode = argv[1];
  if (mode_is(mode, "listmoves")) {
    list_moves(argv[2], argv[3]);
  } else if (mode_is(mode, "perftsuite")) {
    configure_perft(argc, argv);
    run_perft_suite(argv[2], argv[3]);
  } else if (argc >= 5 && mode_is(mode, "escapes")) {
    run_verification(argv, check_escapes);
  } else if (argc >= 5 && mode_is(mode, "epcheck")) {
    run_verification(argv, check_ep_flags);
  } else if (mode_is(mode, "perft")) {
    configure_perft(argc, argv);
    if (load_tools_position(argv[3])) perft_report(read_int(argv[2]), tools_position);
  } else if (mode_is(mode, "divide")) {
    configure_perft(argc, argv);
    if (load_tools_position(argv[3])) divide(read_int(argv[2]), tools_position);
  } else {
    return false;
  }
  perft_configure(1, 0);
  return true;
}

}  // namespace

// The process always ends with status 0: here, through "quit", or at the end
// of standard input.
int main(int argc, char** argv) {
#if defined(__i386__) && defined(__SSE2__)
  // Built for SSE2 (see VELMOR_ARCH32): an older processor is told so
  // instead of meeting an illegal instruction somewhere later.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse2")) {
    fputs("This program needs a processor with SSE2; build it with -DVELMOR_ARCH32=-march=i686\n",
          stderr);
    return 0;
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
  if (run_tool_mode(argc, argv)) return 0;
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
