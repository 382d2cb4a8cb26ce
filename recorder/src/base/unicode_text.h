// UTF-8 helpers shared by the token file, the service's transcripts and the turn merge:
// validation and trimming of every character with the Unicode White_Space property.
#pragma once

#include <string_view>

namespace tallyrec {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` without White_Space characters at either end. `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace tallyrec
