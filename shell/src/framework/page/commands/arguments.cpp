/*
 * Reads named members out of a page call's argument object. Each typed reader first goes through
 * `required`, which reports an absent or null member as "missing argument <name>". It then checks
 * the JSON type and answers "argument <name> must be …" when the type is wrong. Integers are read
 * as numbers and only then checked for being whole and within range, so 3.0 passes as 3.
 */
#include "framework/page/commands/arguments.h"

#include <cmath>

namespace orvane::framework {
namespace {

// The pointer refers into `args`, so it stays valid only while the caller's argument object lives.
Result<const Json*> required(const Json& args, std::string_view name) {
  const Json* value = optional_argument(args, name);
  if (!value) return std::unexpected(Error{"missing argument " + std::string(name)});
  return value;
}

Error wrong_type(std::string_view name, std::string_view type) {
  return Error{"argument " + std::string(name) + " must be " + std::string(type)};
}

}  // namespace

// Anything other than an object (an array, a string, null) yields nullptr for every name. The
// required readers then report such a call as missing its argument rather than as having the wrong
// type. An explicit null counts as absent.
const Json* optional_argument(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto found = args.find(name);
  return found == args.end() || found->is_null() ? nullptr : &*found;
}

Result<std::string> string_argument(const Json& args, std::string_view name) {
  auto value = required(args, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(wrong_type(name, "a string"));
  return (*value)->get<std::string>();
}

Result<bool> bool_argument(const Json& args, std::string_view name) {
  auto value = required(args, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(wrong_type(name, "a boolean"));
  return (*value)->get<bool>();
}

Result<double> number_argument(const Json& args, std::string_view name) {
  auto value = required(args, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_number()) return std::unexpected(wrong_type(name, "a number"));
  return (*value)->get<double>();
}

Result<int64_t> integer_argument(const Json& args, std::string_view name, int64_t minimum, int64_t maximum) {
  auto number = number_argument(args, name);
  if (!number) return std::unexpected(number.error());
  double value = *number;
  // The range check runs on the double. With [0, 10], 3.5 fails because floor(3.5) is 3, 11 fails
  // the maximum and -1 fails the minimum. The error text repeats the bounds that were asked for.
  if (std::floor(value) != value || value < static_cast<double>(minimum) || value > static_cast<double>(maximum)) {
    return std::unexpected(Error{"argument " + std::string(name) + " must be an integer from " +
                                 std::to_string(minimum) + " to " + std::to_string(maximum)});
  }
  // The cast cannot go out of range, since the value was just checked against bounds that are
  // themselves int64_t.
  return static_cast<int64_t>(value);
}

}  // namespace orvane::framework
