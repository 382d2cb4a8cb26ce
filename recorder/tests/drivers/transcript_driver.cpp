// Writes the transcript file once for a given state:
//   transcript_driver <data folder> <recording 0|1> [<speaker> <text> <final 0|1>]...
#include <cstring>
#include <string>

#include "shared_state.h"
#include "transcript_file.h"

int main(int argc, char** argv) {
  if (argc < 3 || (argc - 3) % 3 != 0) return 2;
  auto state = tallyrec::make_shared_state(argv[1]);
  state->recording = std::strcmp(argv[2], "1") == 0;
  state->segments.with([&](tallyrec::TurnList& turns) {
    for (int i = 3; i < argc; i += 3) turns.push_back({argv[i], argv[i + 1], std::strcmp(argv[i + 2], "1") == 0});
  });
  tallyrec::save_live_transcript(*state);
  return 0;
}
