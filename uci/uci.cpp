// STUB
#include "uci/uci.h"
bool next_token(const char*, int*, int*) { return false; }
void send_identification() {}
void handle_command(const char*, Engine&) {}
void handle_go(const char*, Engine&) {}
void handle_position(const char*, Engine&) {}
void handle_setoption(const char*, Engine&) {}
void apply_option(Engine&, const char*, const char*) {}
void poll_input(Engine&) {}
int input_closed;
void poll_input_wait(Engine&, int) {}
