// STUB
#include "search/timeman.h"
int32_t now_ms() { return 0; }
void set_budget(Engine&) {}
void check_time(Engine&) {}
