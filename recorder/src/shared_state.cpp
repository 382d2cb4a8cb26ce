/*
 * Builds the shared record for a data folder, with both file paths inside that folder.
 */
#include "shared_state.h"

namespace tallyrec {

std::shared_ptr<SharedState> make_shared_state(const std::filesystem::path& data_folder) {
  return std::make_shared<SharedState>(data_folder / "live_transcript.json",
                                       data_folder / "reuniao_audio.wav");
}

}  // namespace tallyrec
