// Where the speech service lives: the setting ORVANE_SPEECH_HOST (host, or host:port), read
// at each use, with the service's public host as default. Both the token endpoint and the
// streaming endpoint are on it.
#pragma once

#include <string>

namespace tallyrec {

inline constexpr const char* DEFAULT_SPEECH_HOST = "streaming.assemblyai.com";

std::string speech_host();

}  // namespace tallyrec
