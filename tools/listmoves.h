// The move listing with ordering scores and exchange values.
#pragma once

void list_moves(const char* input_name, const char* output_name);
