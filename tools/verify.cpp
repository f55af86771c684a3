// STUB
#include "tools/verify.h"
void check_escapes(int, int, Position&, FILE*) {}
void check_ep_flags(int, int, Position&, FILE*) {}
