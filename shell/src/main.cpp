/*
 * Hands control to shell_main, which never returns.
 */
#include "life_cycle.h"

int main() { orvane::shell_main(); }
