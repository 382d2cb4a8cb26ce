// The HTTP date of a moment, in the one form HTTP/1.1 servers send (IMF-fixdate,
// "Sun, 06 Nov 1994 08:49:37 GMT"), independent of the process's locale and time zone.
#pragma once

#include <ctime>
#include <string>

namespace tallyrec {

std::string imf_fixdate(std::time_t when);

}  // namespace tallyrec
