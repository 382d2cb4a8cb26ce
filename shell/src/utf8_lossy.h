// Decoding of bytes that should be UTF-8 but may not be: every ill-formed sequence becomes
// U+FFFD, the way the Unicode standard recommends (one replacement per maximal subpart), and
// everything well-formed passes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace orvane {

// `bytes` as well-formed UTF-8, with U+FFFD (EF BF BD) in place of each ill-formed sequence.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace orvane
