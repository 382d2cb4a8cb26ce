// A value that is only reached under its own mutex: `with` runs a function on the value while
// the lock is held, so no code can forget to take it or keep it past the call.
#pragma once

#include <mutex>
#include <utility>

namespace tallyrec {

template <class T>
class Guarded {
 public:
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace tallyrec
