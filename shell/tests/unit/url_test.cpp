/*
 * Tests the URL module. parse_url splits an absolute URL into scheme, host, port, path, query and
 * fragment, to_string writes a URL back, and resolve_reference joins a reference to a base URL.
 */
#include "framework/url.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(ParseUrl, TakesAbsoluteUrlsApart) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* path;
    const char* query;
    const char* fragment;
  };
  for (const Case& c : {
           // Scheme and host are lower-cased, and a missing port becomes the scheme's default, 80
           // for http and 443 for https. An empty path becomes '/', an empty port after ':' counts
           // as absent, and IPv6 hosts keep their brackets.
           Case{"http://127.0.0.1:3847/app", "http", "127.0.0.1", 3847, "/app", "", ""},
           Case{"http://localhost:3000/app", "http", "localhost", 3000, "/app", "", ""},
           Case{"HTTPS://Example.ORG", "https", "example.org", 443, "/", "", ""},
           Case{"http://h/a/b?x=1&y#top", "http", "h", 80, "/a/b", "x=1&y", "top"},
           Case{"http://[::1]:8080/p", "http", "[::1]", 8080, "/p", "", ""},
           Case{"http://h:/p", "http", "h", 80, "/p", "", ""},
       }) {
    auto url = parse_url(c.text);
    // The streamed message is built only when the assertion fails, so url.error() is read only for
    // a failed parse.
    ASSERT_TRUE(url) << c.text << ": " << url.error().text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
    EXPECT_EQ(url->fragment, c.fragment) << c.text;
  }
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
  // Refused: relative or scheme-less text, a scheme starting with a digit, an empty host, a port
  // above 65535 or with a non-digit, user information before the host, a space in the path and an
  // unclosed IPv6 bracket.
  for (const char* text : {"", "index.html", "/app", "http:/x", "://h/", "1http://h/", "http://", "http://:80/",
                           "http://h:65536/", "http://h:8o/", "http://user@h/", "http://h/a b", "http://[::1/"}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
}

TEST(UrlText, WritesTheUrlBackLeavingOutTheDefaultPort) {
  // The round trips are exact, so an empty query and an empty fragment keep their '?' and '#'.
  for (const char* text : {"http://127.0.0.1:3847/app", "https://h/", "http://h/a?b#c", "http://h/?#"}) {
    EXPECT_EQ(to_string(*parse_url(text)), text);
  }
  // A port equal to the scheme's default is left out, and the empty path is written as '/'.
  EXPECT_EQ(to_string(*parse_url("http://h:80")), "http://h/");
}

TEST(ResolveReference, JoinsRelativeReferencesAsALinkWould) {
  // The base has a query and a fragment, so the cases can show which parts each kind of reference
  // keeps.
  const Url base = *parse_url("http://127.0.0.1:3847/app/page?q=1#f");
  struct Case {
    const char* reference;
    const char* expected;
  };
  for (const Case& c : {
           // For example, './a/../b' is merged with the base's directory '/app/' and its dot
           // segments removed, giving '/app/b'. '..' past the root stops at '/'. A query-only
           // reference keeps the path; a fragment-only one also keeps the query. The empty
           // reference drops only the fragment, and '//' keeps only the scheme.
           Case{"other.html", "http://127.0.0.1:3847/app/other.html"},
           Case{"./a/../b", "http://127.0.0.1:3847/app/b"},
           Case{"../../../up", "http://127.0.0.1:3847/up"},
           Case{"/root", "http://127.0.0.1:3847/root"},
           Case{"?z=2", "http://127.0.0.1:3847/app/page?z=2"},
           Case{"#g", "http://127.0.0.1:3847/app/page?q=1#g"},
           Case{"", "http://127.0.0.1:3847/app/page?q=1"},
           Case{"//other:9/x", "http://other:9/x"},
           Case{"https://else/y", "https://else/y"},
           Case{"dir/", "http://127.0.0.1:3847/app/dir/"},
       }) {
    auto url = resolve_reference(base, c.reference);
    ASSERT_TRUE(url) << c.reference;
    EXPECT_EQ(to_string(*url), c.expected) << c.reference;
  }
}

}  // namespace
}  // namespace orvane::framework
