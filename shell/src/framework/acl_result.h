// The framework layer's error value: a text for the caller (a page, or the start-up report).
#pragma once

#include <expected>
#include <string>

namespace orvane::framework {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace orvane::framework
