// STUB
#include "core/move_text.h"
void move_to_text(char* out, Move, const Position&, int) { out[0] = 0; }
void print_move(FILE*, Move, const Position&, int) {}
Move text_to_move(const char*, const Position&) { return NO_MOVE_PARSED; }
Move text_to_legal_move(const char*, Position&) { return NO_MOVE_PARSED; }
