// STUB
#include "tools/listmoves.h"
void list_moves(const char*, const char*) {}
