#include "http/reply_framing.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tallyrec {
namespace {

constexpr Framing LENGTH = Framing::content_length;
constexpr Framing CHUNKED = Framing::chunked;

// Each TE header value is a separate entry; the gzip and chunked row shows that several headers
// are read as one list.
struct Case {
  unsigned version;
  std::vector<std::string_view> te;
  std::size_t size;
  Framing expected;
};

// Tests choose_framing, which picks Content-Length or chunked framing from the request version,
// the TE header values and the body size. Both HTTP/1.0 rows get Content-Length, even with a huge
// body or a chunked TE. For 1.1, the row naming chunked with a nonzero weight above identity's
// gets chunked, and so does the one naming identity with a lower weight. Otherwise bodies of
// CHUNKED_FROM_BYTES or more are chunked, and smaller ones get a length.
TEST(ReplyFramingTest, VersionThenTeHeaderThenBodySizeDecide) {
  const Case cases[] = {
      {11, {}, 0, LENGTH},
      {11, {}, CHUNKED_FROM_BYTES - 1, LENGTH},
      {11, {}, CHUNKED_FROM_BYTES, CHUNKED},
      {10, {}, 10'000'000, LENGTH},
      {10, {"chunked"}, 10, LENGTH},
      {11, {"chunked"}, 15, CHUNKED},
      {11, {"CHUNKED"}, 15, CHUNKED},
      {11, {"identity"}, 10'000'000, LENGTH},
      {11, {"Identity;q=0.5"}, 10'000'000, LENGTH},
      {11, {"chunked;q=0"}, 15, LENGTH},                    // a weight of zero has no say
      {11, {"chunked;q=0.000"}, CHUNKED_FROM_BYTES, CHUNKED},  // ... and the size decides
      {11, {"identity;q=0"}, CHUNKED_FROM_BYTES, CHUNKED},
      {11, {"chunked ; q=0.001"}, 15, CHUNKED},
      {11, {"trailers"}, 15, LENGTH},
      {11, {"trailers, deflate;q=0.5"}, CHUNKED_FROM_BYTES, CHUNKED},
      {11, {"trailers, chunked"}, 15, CHUNKED},
      {11, {"identity;q=0.4, chunked;q=0.6"}, 15, CHUNKED},
      {11, {"chunked;q=0.4, identity;q=0.6"}, 15, LENGTH},
      {11, {"chunked, identity"}, CHUNKED_FROM_BYTES, CHUNKED},  // equal weights: the first
      {11, {"identity, chunked"}, 15, LENGTH},
      {11, {"gzip", "chunked"}, 15, CHUNKED},                // several TE headers form one list
      {11, {"chunked;q=2"}, 15, LENGTH},                     // not a weight: no say
      {11, {"chunked;q=abc"}, CHUNKED_FROM_BYTES, CHUNKED},
      {11, {""}, 15, LENGTH},
      {11, {",,"}, CHUNKED_FROM_BYTES, CHUNKED},
  };
  for (const Case& c : cases) {
    std::string te;
    // The TE values are joined only for the failure message.
    for (auto v : c.te) te += std::string(v) + " | ";
    EXPECT_EQ(choose_framing(c.version, c.te, c.size), c.expected)
        << "version " << c.version << " TE " << te << " size " << c.size;
  }
}

}  // namespace
}  // namespace tallyrec
