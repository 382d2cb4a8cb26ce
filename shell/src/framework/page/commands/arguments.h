// Reading a page call's arguments (a JSON object) with an error text for every argument that is
// missing or of the wrong type, so that no malformed call goes further than its first look-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/error.h"

namespace orvane::framework {

using Json = nlohmann::json;

Result<std::string> string_argument(const Json& args, std::string_view name);
Result<bool> bool_argument(const Json& args, std::string_view name);
Result<double> number_argument(const Json& args, std::string_view name);
// An integer in [minimum, maximum].
Result<int64_t> integer_argument(const Json& args, std::string_view name, int64_t minimum, int64_t maximum);
// The argument when present and not null.
const Json* optional_argument(const Json& args, std::string_view name);

}  // namespace orvane::framework
