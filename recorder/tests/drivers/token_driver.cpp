// Runs obtain_stream_token once, as a POST /start would, and prints its result on standard
// output: "token <token>" (exit code 0) or "error <message>" (exit code 1).
#include <cstdio>
#include <string>

#include "stream_token.h"

int main() {
  const auto result = tallyrec::obtain_stream_token();
  const std::string line = result ? "token " + *result : "error " + result.error();
  std::fputs((line + "\n").c_str(), stdout);
  return result ? 0 : 1;
}
