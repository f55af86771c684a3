// The Engine record's search state.
#include "search/engine.h"

#include <cstring>

void clear_search_state(Engine& engine) {
  char* first = reinterpret_cast<char*>(&engine.clock);
  char* past = reinterpret_cast<char*>(&engine.stats + 1);
  memset(first, 0, (size_t)(past - first));
}
