// STUB
#include "core/see.h"
int32_t see(Move, const Position&) { return 0; }
