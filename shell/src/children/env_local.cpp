#include "children/env_local.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "utf8_text.h"

namespace orvane {

std::optional<EnvPair> parse_env_line(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  const std::string_view text = trim_white_space(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = trim_white_space(text.substr(0, equals));
  if (name.empty()) return std::nullopt;  // a slip such as "=x" names no variable
  return EnvPair{std::string(name), std::string(trim_white_space(text.substr(equals + 1)))};
}

namespace {

void take_line(std::string_view line, std::vector<EnvPair>& pairs) {
  if (auto pair = parse_env_line(line)) pairs.push_back(std::move(*pair));
}

// Cuts `chunk` at its line feeds: the part before each one completes the line held in
// `pending`; what follows the last one starts the next line.
void take_chunk(std::string_view chunk, std::string& pending, std::vector<EnvPair>& pairs) {
  for (auto feed = chunk.find('\n'); feed != std::string_view::npos; feed = chunk.find('\n')) {
    pending.append(chunk.substr(0, feed));
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    take_line(pending, pairs);
    pending.clear();
    chunk.remove_prefix(feed + 1);
  }
  pending.append(chunk);
}

}  // namespace

std::vector<EnvPair> read_env_pairs(const ByteSource& source) {
  std::vector<EnvPair> pairs;
  std::string pending;
  auto buffer = std::make_unique<char[]>(ENV_FILE_BUFFER_BYTES);
  for (;;) {
    const ssize_t count = source(buffer.get(), ENV_FILE_BUFFER_BYTES);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return pairs;  // the unfinished line may be cut short: left out
    if (count == 0) break;
    take_chunk(std::string_view(buffer.get(), static_cast<std::size_t>(count)), pending, pairs);
  }
  if (!pending.empty()) take_line(pending, pairs);
  return pairs;
}

std::vector<EnvPair> read_env_file(const std::filesystem::path& file) {
  // Non-blocking, so that a named pipe in its place cannot hold the shell's start.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  auto pairs = read_env_pairs([fd](char* buffer, std::size_t size) { return ::read(fd, buffer, size); });
  ::close(fd);
  return pairs;
}

}  // namespace orvane
