// UTF-8 text as the shell meets it in file names, in the environment file and in replies from
// the network: stepping through characters (ill-formed bytes stepped over as such), validity,
// decoding with replacement, trimming of the Unicode White_Space characters, and comparison of
// names without regard to letter case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Decodes the character that starts at `pos` and moves `pos` past it. For bytes that do not
// form a well-formed character (overlong forms, surrogates, beyond U+10FFFF, cut sequences)
// the result is empty and `pos` moves past the longest ill-formed prefix, at least one byte.
std::optional<char32_t> next_character(std::string_view text, std::size_t& pos);

// True when every byte of `text` belongs to a well-formed character.
bool is_valid_utf8(std::string_view text);

// `bytes` as well-formed UTF-8, with U+FFFD (EF BF BD) in place of each maximal ill-formed
// part, as the Unicode standard recommends; everything well-formed passes unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

// `text` without Unicode White_Space characters at either end (U+FEFF is not one).
std::string_view trim_white_space(std::string_view text);

// True when `a` and `b` hold the same characters after simple Unicode case folding; bytes
// that are not well-formed UTF-8 must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace orvane
