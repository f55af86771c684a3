// STUB
#include "tools/perft.h"
PerftPly perft_plies[PERFT_MAX_PLY];
void clear_perft_counters() {}
void perft_timed(int, int, Position&, FILE*) {}
void perft_report(int, Position&) {}
void divide(int, Position&) {}
void print_perft_tables(FILE*, int, const char*) {}
