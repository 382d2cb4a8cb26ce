// A brief busy wait before a thread goes to sleep. Handing work to a sleeping thread costs a
// wake-up on another CPU, which takes tens of microseconds on a virtual machine; when the
// next item usually follows within that time, watching for it for a bounded window first is
// cheaper. The window is short and starts only after activity, so an idle program still
// uses no CPU at all. A thread confined to one CPU never spins: there it would only delay
// the very thread it waits for.
#pragma once

#include <sched.h>

#include <chrono>

namespace tallyrec {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// True when the calling thread may run on more than one CPU, so that the thread it waits
// for can run meanwhile.
inline bool spinning_can_help() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1;
}

// Calls `done` until it returns true or `window` has passed; returns its last answer.
template <class Done>
bool spin_until(Done done, std::chrono::microseconds window) {
  if (done()) return true;
  if (window <= std::chrono::microseconds::zero() || !spinning_can_help()) return false;
  const auto until = std::chrono::steady_clock::now() + window;
  do {
    for (int i = 0; i < 16; ++i) cpu_relax();
    if (done()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace tallyrec
