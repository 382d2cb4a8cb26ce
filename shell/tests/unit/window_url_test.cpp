/*
 * Tests resolve_window_url. An app entry is resolved as a reference against the base, except that
 * exactly 'index.html' gives the base itself; an absolute URL passes through, and BlankPage
 * succeeds with no URL.
 */
#include "framework/toolkit/window_url.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(ResolveWindowUrl, IndexHtmlIsTheBaseAddressItself) {
  const Url base = *parse_url("http://127.0.0.1:3847/app");
  struct Case {
    WindowUrl url;
    const char* expected;
  };
  for (const Case& c : {
           Case{AppEntry{"index.html"}, "http://127.0.0.1:3847/app"},
           Case{AppEntry{"other.html"}, "http://127.0.0.1:3847/other.html"},
           Case{AppEntry{"./index.html"}, "http://127.0.0.1:3847/index.html"},
           Case{AppEntry{"INDEX.HTML"}, "http://127.0.0.1:3847/INDEX.HTML"},
           Case{AppEntry{"/app/x"}, "http://127.0.0.1:3847/app/x"},
           Case{*parse_url("http://localhost:3000/app"), "http://localhost:3000/app"},
           Case{BlankPage{}, ""},
       }) {
    auto url = resolve_window_url(c.url, base);
    ASSERT_TRUE(url);
    // The result holds an optional URL; the empty string is expected exactly when no URL is given.
    EXPECT_EQ(*url ? to_string(**url) : "", c.expected);
  }
}

}  // namespace
}  // namespace orvane::framework
