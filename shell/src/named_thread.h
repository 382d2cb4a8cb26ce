// Runs one function on a thread of its own with a chosen stack size and name, and waits for
// it. Linux keeps 15 bytes of a thread's name, so a longer name is cut; a name that cannot be
// set leaves the thread unnamed and is no failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "framework/error.h"

namespace orvane {

inline constexpr size_t THREAD_NAME_BYTES = 15;

// An error with the system's text when the thread cannot be started.
framework::Result<void> run_on_thread(std::string_view name, size_t stack_bytes, std::function<void()> body);

}  // namespace orvane
