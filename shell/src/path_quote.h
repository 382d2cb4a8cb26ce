// A path written for a diagnostic line so that every byte of it can be told apart: between
// double quotes, with backslash, double quote, tab, CR, LF and NUL escaped (\\ \" \t \r \n \0),
// characters that would not show or that combine with the one before as \u{hex}, and bytes
// that are not valid UTF-8 as \x{hex} (lower-case hexadecimal).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

std::string quoted_text(std::string_view text);

std::string quoted_path(const std::filesystem::path& path);

}  // namespace orvane
