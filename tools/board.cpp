// STUB
#include "tools/board.h"
void print_board(FILE*, const Position&) {}
