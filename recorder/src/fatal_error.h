// A fatal error: it ends the thread (or task) in which it is thrown, whose top level prints
// its message on standard error.
#pragma once

#include <stdexcept>

namespace tallyrec {

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tallyrec
