/*
 * Tests StateMap, which holds at most one owned value per type: put refuses a second value of the
 * same type, and get hands out the stored object itself.
 */
#include "framework/state_map.h"

#include <gtest/gtest.h>

#include "children/children.h"

namespace orvane::framework {
namespace {

struct Counter {
  int value = 0;
};

TEST(StateMap, KeepsOneValuePerTypeForItsLifetime) {
  StateMap states;
  auto procs = std::make_unique<Procs>();
  Procs* registered = procs.get();
  EXPECT_TRUE(states.put(std::move(procs)));
  EXPECT_TRUE(states.put(std::make_unique<Counter>(Counter{3})));
  // The refused second Counter is dropped and the first one stays, as the value 4 below (3 plus 1)
  // shows.
  EXPECT_FALSE(states.put(std::make_unique<Counter>(Counter{9})));
  // Equal addresses show the map keeps the very object given to put, not a copy.
  EXPECT_EQ(&states.get<Procs>(), registered);
  states.get<Counter>().value += 1;
  EXPECT_EQ(states.get<Counter>().value, 4);
}

TEST(StateMapDeathTest, LookingUpAnUnregisteredTypeIsFatalAndNamesIt) {
  StateMap states;
  states.put(std::make_unique<Counter>());
  // The process must exit with code 101 and print exactly this line, naming the type with its
  // namespace, on standard error.
  EXPECT_EXIT(states.get<Procs>(), testing::ExitedWithCode(101),
              "^state\\(\\) called before manage\\(\\) for orvane::Procs\n$");
}

}  // namespace
}  // namespace orvane::framework
