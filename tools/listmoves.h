// The move listing with ordering scores and exchange values.
#pragma once

// The "listmoves" mode. A legend of the columns heads the listing. Returns
// 0 when every line was listed, 1 when a file could not be opened or a
// line was broken or its FEN refused.
int list_moves(const char* input_name, const char* output_name);
