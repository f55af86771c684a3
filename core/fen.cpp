// STUB: replaced by the FEN reader and writer.
#include "core/fen.h"
int read_fen(Position&, const char*, int*) { return 0; }
int write_fen(const Position&, char* buffer) { buffer[0] = 0; return 1; }
