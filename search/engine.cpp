// STUB
#include "search/engine.h"
void clear_search_state(Engine&) {}
