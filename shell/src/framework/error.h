// The layer's error value: a text meant for a person, and the Result alias every fallible
// call of the layer returns (a value, or the Error that says why there is none).
#pragma once

#include <expected>
#include <string>

namespace orvane::framework {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace orvane::framework
