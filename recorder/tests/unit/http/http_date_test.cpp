/*
 * Checks that imf_fixdate turns Unix seconds into an IMF-fixdate in UTC, including the epoch, a
 * leap day and a year's last second.
 */
#include "http/http_date.h"

#include <gtest/gtest.h>

namespace tallyrec {
namespace {

TEST(HttpDateTest, WritesImfFixdateInUtc) {
  EXPECT_EQ(imf_fixdate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(imf_fixdate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(imf_fixdate(1709164800), "Thu, 29 Feb 2024 00:00:00 GMT");
  EXPECT_EQ(imf_fixdate(1767225599), "Wed, 31 Dec 2025 23:59:59 GMT");
}

}  // namespace
}  // namespace tallyrec
