#include "framework/url.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace orvane::framework {
namespace {

// A scheme without a known port gets 0, and to_string then writes no port for port 0.
uint16_t default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}

// Lower-cases ASCII letters only and does not depend on the locale; UTF-8 bytes pass unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

// "git+ssh" passes; "1http" and an empty scheme fail.
bool valid_scheme(std::string_view scheme) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (scheme.empty() || !alpha(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// Rejects every byte from 0x00 to 0x20, space included, and DEL; bytes of 0x80 and above pass
// because c is unsigned.
bool has_bad_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Splits "path?query#fragment" into the fields of `url`.
void set_path_query_fragment(Url& url, std::string_view rest) {
  // The fragment is split off first, so a '?' after '#' stays in it: "/a#b?c" gives path "/a" and
  // fragment "b?c".
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    url.has_fragment = true;
    rest = rest.substr(0, hash);
  }
  if (auto mark = rest.find('?'); mark != std::string_view::npos) {
    url.query = rest.substr(mark + 1);
    url.has_query = true;
    rest = rest.substr(0, mark);
  }
  url.path = rest.empty() ? "/" : std::string(rest);
}

Result<void> set_authority(Url& url, std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return fail("user information in a URL is not supported");
  std::string_view host = authority;
  std::string_view port_text;
  bool has_port = false;
  // A bracketed host keeps its brackets, and its inner colons are never read as a port separator:
  // "[::1]:8080" gives host "[::1]" and port 8080.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("unclosed IPv6 address in URL");
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return fail("invalid text after IPv6 address in URL");
    has_port = !after.empty();
    if (has_port) port_text = after.substr(1);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
    has_port = true;
  }
  if (host.empty()) return fail("empty host in URL");
  url.host = lower(host);
  url.port = default_port(url.scheme);
  // A trailing colon with no digits, as in "host:", keeps the scheme's default port.
  if (has_port && !port_text.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // The end check rejects "80x", and values above 65535 fail before the narrowing cast.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value > 65535)
      return fail("invalid port number in URL");
    url.port = static_cast<uint16_t>(value);
  }
  return {};
}

// Removes "." and ".." segments from an absolute path.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  // Starts at 1 to skip the leading '/'. Looping while start <= size turns a trailing '/' into a
  // final empty segment. Example: "/a/b/../c" leaves the segments a and c, which gives "/a/c";
  // "/a/.." leaves one empty segment, which gives "/".
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      // A trailing ".." or "." keeps the trailing slash: "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (segment == ".") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (auto segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  if (has_bad_character(text)) return fail("URL holds a space or a control character: " + std::string(text));
  auto separator = text.find("://");
  if (separator == std::string_view::npos || !valid_scheme(text.substr(0, separator)))
    return fail("not an absolute URL: " + std::string(text));
  Url url;
  url.scheme = lower(text.substr(0, separator));
  std::string_view rest = text.substr(separator + 3);
  size_t authority_end = rest.find_first_of("/?#");
  if (authority_end == std::string_view::npos) authority_end = rest.size();
  if (auto result = set_authority(url, rest.substr(0, authority_end)); !result)
    return std::unexpected(Error{result.error().text + ": " + std::string(text)});
  set_path_query_fragment(url, rest.substr(authority_end));
  return url;
}

std::string to_string(const Url& url) {
  std::string out = url.scheme + "://" + url.host;
  if (url.port != default_port(url.scheme)) {
    out += ':';
    out += std::to_string(url.port);
  }
  out += url.path;
  if (url.has_query) {
    out += '?';
    out += url.query;
  }
  if (url.has_fragment) {
    out += '#';
    out += url.fragment;
  }
  return out;
}

Result<Url> resolve_reference(const Url& base, std::string_view reference) {
  if (has_bad_character(reference)) return fail("URL holds a space or a control character");
  // Absolute only when a valid scheme comes before the first ':' and no '/', '?' or '#' precedes
  // it, so "a/b:c" is relative. parse_url still needs "://", so "mailto:x" is an error.
  if (auto colon = reference.find(':');
      colon != std::string_view::npos && valid_scheme(reference.substr(0, colon)) &&
      reference.find_first_of("/?#") > colon)
    return parse_url(reference);
  // A scheme-relative "//host/p" takes the base's scheme.
  if (reference.starts_with("//")) return parse_url(base.scheme + ":" + std::string(reference));
  Url url = base;
  url.has_fragment = false;
  url.fragment.clear();
  // An empty reference yields the base without its fragment.
  if (reference.empty()) return url;
  if (reference.front() == '#') {
    // Only the fragment changes: the path and query stay the base's, and the path is not
    // normalised.
    set_path_query_fragment(url, std::string(url.path) + std::string(reference));
    url.query = base.query;
    url.has_query = base.has_query;
    return url;
  }
  url.has_query = false;
  url.query.clear();
  std::string merged;
  if (reference.front() == '?') {
    merged = base.path + std::string(reference);
  } else if (reference.front() == '/') {
    merged = reference;
  } else {
    // The base path up to and including its last '/', then the reference: base "/a/b.html" with
    // "c/d" gives "/a/c/d".
    merged = base.path.substr(0, base.path.rfind('/') + 1) + std::string(reference);
  }
  set_path_query_fragment(url, merged);
  url.path = remove_dot_segments(url.path);
  return url;
}

}  // namespace orvane::framework
