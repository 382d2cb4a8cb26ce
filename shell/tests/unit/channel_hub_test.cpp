/*
 * Drives ChannelHub::answer with request objects as a page would send them, through a fixture
 * holding a hub with a fixed key, the resolved page permissions and the app origin, and a
 * PageChannel for window "main". A call runs only with the exact key, a committed page and a
 * sending origin both on the app origin, a granted module.name command, and arguments given as
 * JSON text.
 */
#include "framework/page/channel_hub.h"

#include <gtest/gtest.h>

#include "page_permissions.h"

namespace orvane::framework {
namespace {

constexpr const char* KEY = "0123456789abcdef0123456789abcdef";
constexpr const char* LOCAL = "http://127.0.0.1:3847";
constexpr const char* NOT_THROUGH_CHANNEL = "the call did not come through the application's channel";

class CommandChannel : public ::testing::Test {
 protected:
  // The second string of the last group is what application.version answers, as the first test
  // expects.
  CommandChannel()
      : hub_({KEY, *orvane::resolve_page_permissions(), *parse_origin("http://127.0.0.1:3847/app"),
              {"Orvane", "0.4.1", "app.orvane.test"}}),
        page_("main", nullptr) {}

  // Sends the key, sending origin and command with empty object arguments given as JSON text.
  Result<Json> call(Json key, std::string_view origin, std::string_view command) {
    return hub_.answer(page_, {{"key", key}, {"origin", origin}, {"command", command}, {"args", "{}"}});
  }

  ChannelHub hub_;
  PageChannel page_;
};

TEST_F(CommandChannel, AnswersAKeyedCallOfALocalPage) {
  // Each test commits a page address first, since calls are judged against the page shown.
  page_.page_committed("http://127.0.0.1:3847/app");
  auto version = call(KEY, LOCAL, "application.version");
  ASSERT_TRUE(version) << version.error().text;
  EXPECT_EQ(*version, "0.4.1");
  auto refused = call(KEY, LOCAL, "windows.set_title");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Command windows.set_title not allowed by ACL");
}

TEST_F(CommandChannel, RunsNothingWithoutTheKey) {
  page_.page_committed("http://127.0.0.1:3847/app");
  // Null, one changed character, a short key, a number and one extra character all fail with the
  // same text, as does a request that is not an object.
  for (const Json& key : {Json(), Json("0123456789abcdef0123456789abcdee"), Json("0123"), Json(42),
                          Json(std::string(KEY) + "0")}) {
    auto answer = call(key, LOCAL, "application.version");
    ASSERT_FALSE(answer) << key.dump();
    EXPECT_EQ(answer.error().text, NOT_THROUGH_CHANNEL);
  }
  auto not_an_object = hub_.answer(page_, Json());
  ASSERT_FALSE(not_an_object);
  EXPECT_EQ(not_an_object.error().text, NOT_THROUGH_CHANNEL);
}

TEST_F(CommandChannel, JudgesACallByTheShownPageAndThePageThatSentIt) {
  // Refused when either the committed page or the sending origin is off the app origin, including
  // the origin "null".
  page_.page_committed("http://127.0.0.1:3848/remote");
  EXPECT_FALSE(call(KEY, LOCAL, "application.version"));
  page_.page_committed("http://127.0.0.1:3847/app");
  EXPECT_FALSE(call(KEY, "http://127.0.0.1:3848", "application.version"));
  EXPECT_FALSE(call(KEY, "null", "application.version"));
  EXPECT_TRUE(call(KEY, LOCAL, "application.version"));
}

TEST_F(CommandChannel, HandsChannelDataToEveryKeyedPage) {
  page_.page_committed("http://127.0.0.1:3848/remote");
  // channel.fetch passes from a page on another port and here answers an empty array.
  auto fetched = call(KEY, "http://127.0.0.1:3848", "channel.fetch");
  ASSERT_TRUE(fetched) << fetched.error().text;
  EXPECT_EQ(*fetched, Json::array());
}

TEST_F(CommandChannel, TakesTheArgumentsAsJsonText) {
  page_.page_committed("http://127.0.0.1:3847/app");
  struct Case {
    Json args;
    Result<Json> expected;
  };
  const Case cases[] = {
      {"{\"paths\":[\"a\",\"b/../c\"]}", Json("a/c")},
      {Json{{"paths", {"a", "b"}}}, std::unexpected(Error{"the arguments must come as JSON text"})},
      {"{\"paths\":", std::unexpected(Error{"the arguments are not JSON"})},
  };
  for (const Case& c : cases) {
    auto answer = hub_.answer(page_, {{"key", KEY}, {"origin", LOCAL}, {"command", "paths.join"}, {"args", c.args}});
    ASSERT_EQ(answer.has_value(), c.expected.has_value()) << c.args.dump();
    if (answer) EXPECT_EQ(*answer, *c.expected);
    else EXPECT_EQ(answer.error().text, c.expected.error().text);
  }
}

TEST_F(CommandChannel, RefusesANameWithoutModule) {
  page_.page_committed("http://127.0.0.1:3847/app");
  // A bare name is refused like an ungranted command, with the name as written in the message.
  auto answer = call(KEY, LOCAL, "version");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().text, "Command version not allowed by ACL");
}

}  // namespace
}  // namespace orvane::framework
