// The back-end server's environment file `.env.local`: lines of NAME=VALUE, read through a
// fixed buffer. Lines end at LF (a CR before it is dropped); a line that is not valid UTF-8,
// empty after trimming, a "#" comment, without "=" or with an empty name is skipped; name and
// value are trimmed and otherwise taken literally (no quoting, no expansion). The shell never
// uses the pairs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr std::size_t ENV_FILE_BUFFER_BYTES = 8192;

struct EnvPair {
  std::string name;
  std::string value;
  bool operator==(const EnvPair&) const = default;
};

// Reads like read(2): bytes read, 0 at the end, or -1 with errno set.
using ByteSource = std::function<ssize_t(char* buffer, std::size_t size)>;

// The pair one line (without its line end) holds, if any.
std::optional<EnvPair> parse_env_line(std::string_view line);

// Every pair of the text `source` yields, in order. An interrupted read is repeated; any other
// read error ends the reading with the pairs of the lines completed before it.
std::vector<EnvPair> read_env_pairs(const ByteSource& source);

// The pairs of `file`; none when it cannot be opened.
std::vector<EnvPair> read_env_file(const std::filesystem::path& file);

}  // namespace orvane
