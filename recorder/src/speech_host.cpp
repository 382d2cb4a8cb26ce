/*
 * Reads the speech host from the environment at each call.
 */
#include "speech_host.h"

#include <cstdlib>

namespace tallyrec {

std::string speech_host() {
  const char* value = std::getenv("ORVANE_SPEECH_HOST");
  // An empty setting counts as unset, so the default host is used.
  return value && *value ? value : DEFAULT_SPEECH_HOST;
}

}  // namespace tallyrec
