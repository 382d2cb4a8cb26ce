// The entry of orvane: registers the managed state and the setup hook, has the application
// context made on a thread with a large stack, builds the application and hands the main
// thread to its event loop. It never returns.
#pragma once

#include <cstddef>

namespace orvane {

inline constexpr const char* CONTEXT_THREAD_NAME = "generated context creation";
inline constexpr size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;
inline constexpr int CONTEXT_FAILED_EXIT_CODE = 101;

[[noreturn]] void shell_main();

}  // namespace orvane
