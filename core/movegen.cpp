// STUB
#include "core/movegen.h"
void generate_captures(MoveList&) {}
void generate_quiets(MoveList&) {}
void generate_evasions(MoveList&) {}
void generate_pawn_pushes(MoveList&) {}
void generate_all(MoveList&) {}
