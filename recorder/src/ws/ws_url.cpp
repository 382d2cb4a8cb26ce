#include "ws/ws_url.h"

#include <cctype>
#include <charconv>

namespace tallyrec {
namespace {

constexpr std::string_view SCHEME = "wss://";
constexpr std::string_view DEFAULT_PORT = "443";

const std::string INVALID_CHARACTER = "HTTP format error: invalid uri character";

bool is_unreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// True when every character of `text` is allowed, a '%' only as the start of "%HH".
template <class Allowed>
bool all_uri_characters(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      // A '%' needs two hex digits after it within the text: for "a%2", i + 2 equals the size and
      // the check fails; i += 2 skips past the digits.
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(text[i])) {
      return false;
    }
  }
  return true;
}

// Path and query: RFC 3986 pchar plus '/' and '?'.
bool is_target_character(char c) {
  return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@' || c == '/' || c == '?';
}

bool is_host_character(char c) { return is_unreserved(c) || is_sub_delim(c); }

bool is_ip_literal_character(char c) { return is_hex(c) || c == ':' || c == '.'; }

bool valid_port(std::string_view port) {
  unsigned value = 0;
  // from_chars fails on an empty port or a sign, the end check rejects trailing text like "80x",
  // and the range rejects "0" and "70000".
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// Splits "host", "host:port" or "[v6]:port" into `url.host` and `url.port`.
std::expected<void, std::string> parse_authority(std::string_view authority, WsUrl& url) {
  std::string_view host = authority;
  std::string_view rest;
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(INVALID_CHARACTER);
    // The host drops the brackets: "[::1]:8443" gives host "::1" and rest ":8443"; "[]" fails
    // below as empty.
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
    if (host.empty() || !all_uri_characters(host, is_ip_literal_character)) {
      return std::unexpected(INVALID_CHARACTER);
    }
  } else {
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    // rest keeps its colon so the port check below can require it.
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    if (!all_uri_characters(host, is_host_character)) return std::unexpected(INVALID_CHARACTER);
  }
  if (host.empty()) return std::unexpected("URL error: No host name in the URL");
  // After a bracketed host, anything but ":port" (as in "[::1]x") is reported as an invalid port,
  // and so is "host:" with nothing after it.
  if (!rest.empty() && (!rest.starts_with(':') || !valid_port(rest.substr(1)))) {
    return std::unexpected("HTTP format error: invalid port");
  }
  url.host = host;
  url.port = rest.empty() ? DEFAULT_PORT : rest.substr(1);
  // Unlike host, this keeps the brackets and any port exactly as written.
  url.host_header = authority;
  return {};
}

}  // namespace

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
  if (!url.starts_with(SCHEME)) return std::unexpected("URL error: URL scheme not supported");
  std::string_view rest = url.substr(SCHEME.size());
  std::size_t target_start = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, target_start);
  std::string_view target = target_start == std::string_view::npos ? "" : rest.substr(target_start);

  WsUrl parsed;
  if (auto result = parse_authority(authority, parsed); !result) return std::unexpected(result.error());
  if (!all_uri_characters(target, is_target_character)) return std::unexpected(INVALID_CHARACTER);
  // A target of "?x=1" becomes "/?x=1", and an empty target becomes "/".
  parsed.target = target.starts_with('/') ? "" : "/";
  parsed.target += target;
  return parsed;
}

}  // namespace tallyrec
