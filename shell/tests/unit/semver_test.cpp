/*
 * Tests parse_semver and to_string on major.minor.patch versions with an optional '-' pre-release
 * part and '+' build part. Every accepted case must also print back to exactly its own text.
 */
#include "framework/semver.h"

#include <gtest/gtest.h>

namespace orvane::framework {
namespace {

TEST(ParseSemver, ReadsTheVersionAndItsOptionalParts) {
  struct Case {
    const char* text;
    SemVer expected;
  };
  for (const Case& c : {
           Case{"0.4.1", {0, 4, 1, "", ""}},
           Case{"10.20.30", {10, 20, 30, "", ""}},
           Case{"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
           Case{"1.0.0+build.7", {1, 0, 0, "", "build.7"}},
           Case{"1.0.0-rc-1+0017", {1, 0, 0, "rc-1", "0017"}},
       }) {
    auto version = parse_semver(c.text);
    ASSERT_TRUE(version) << c.text;
    EXPECT_EQ(*version, c.expected) << c.text;
    // The exact round trip shows nothing is normalised: '0017' in the build part keeps its leading
    // zeros.
    EXPECT_EQ(to_string(*version), c.text);
  }
}

TEST(ParseSemver, RefusesOtherForms) {
  // Refused: missing or extra numeric parts, a leading 'v', leading zeros in numbers and in a
  // numeric pre-release identifier, a sign, an empty pre-release, build or identifier, an
  // underscore, surrounding spaces and a non-digit part.
  for (const char* text : {"", "0.4", "0.4.1.0", "v0.4.1", "00.4.1", "0.04.1", "0.4.-1", "0.4.1-", "0.4.1+",
                           "0.4.1-01", "0.4.1-a..b", "0.4.1-a_b", " 0.4.1", "0.4.1 ", "0.4.x",
                           "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

}  // namespace
}  // namespace orvane::framework
