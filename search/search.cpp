// STUB
#include "search/search.h"
int32_t reduction_pv[64][64];
int32_t reduction_nw[64][64];
void build_reduction_tables() {}
void search_root(Engine&) {}
void print_statistics(Engine&) {}
