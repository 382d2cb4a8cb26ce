#include "shell_main.h"

int main() { orvane::shell_main(); }
