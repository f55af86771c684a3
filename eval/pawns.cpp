// STUB
#include "eval/pawns.h"
PawnEntry pawn_table[PAWN_TABLE_SIZE];
const PawnEntry& pawn_entry_for(const Position&, EvalStats&) { return pawn_table[0]; }
void pawn_table_clear() {}
int32_t pawn_terms(const Position&, const PawnEntry&) { return 0; }
