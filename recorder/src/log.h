// The recorder's console lines: one event per line, written whole with a single write so
// that lines from different threads never interleave. Informational lines go to standard
// output, failures to standard error. Lines carry texts from outside (the speech service's
// errors, close reasons, token replies, system messages): their control characters are
// written escaped, so that no text can end a line early or forge another. Never pass a token,
// key or other secret.
#pragma once

#include <string>
#include <string_view>

namespace tallyrec {

void log_info(std::string_view line);
void log_error(std::string_view line);

// `line` with each control character (C0, DEL, and C1, U+2028 and U+2029 in their UTF-8 form)
// written as an escape: "\n", "\r", "\t", "\xHH" for the other single bytes, "\u00HH" for C1,
// "\u2028" and "\u2029". Other bytes stay.
std::string escape_control_characters(std::string_view line);

}  // namespace tallyrec
