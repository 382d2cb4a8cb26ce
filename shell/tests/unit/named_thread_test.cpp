/*
 * Checks run_on_thread: the body runs on a new thread with at least the requested stack and with
 * the name shortened to fit, and a failure to start the thread is returned as an error without
 * running the body.
 */
#include "named_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "life_cycle.h"

namespace orvane {
namespace {

TEST(RunOnThread, RunsTheBodyOnAThreadWithTheStackAndTheCutName) {
  char name[32] = {};
  size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // The variables are read after run_on_thread returns, so the test relies on it waiting for the
  // body to finish.
  auto ran = run_on_thread(CONTEXT_THREAD_NAME, CONTEXT_THREAD_STACK_BYTES, [&] {
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    // The name is set by the creator right after the start; the body may run before it.
    for (int tries = 0; tries < 1000 && std::string(name) != "generated conte"; ++tries) {
      pthread_getname_np(pthread_self(), name, sizeof name);
    }
  });
  ASSERT_TRUE(ran);
  EXPECT_TRUE(other_thread);
  // GE because the stack can be rounded up to a page or system minimum.
  EXPECT_GE(stack, CONTEXT_THREAD_STACK_BYTES);
  // Linux thread names hold at most 15 characters plus the terminator, so the name is expected cut
  // to that length.
  EXPECT_STREQ(name, "generated conte");
}

TEST(RunOnThread, ReportsAThreadThatCannotBeStarted) {
  bool ran = false;
  // A stack of 2^62 bytes cannot be allocated, so the thread never starts and the body never runs.
  auto started = run_on_thread("x", static_cast<size_t>(1) << 62, [&] { ran = true; });
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().text.empty());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvane
