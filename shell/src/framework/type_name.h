// The readable name of a C++ type ("orvane::Procs"), for the layer's fatal texts.
#pragma once

#include <string>
#include <typeinfo>

namespace orvane::framework {

std::string type_name(const std::type_info& type);

}  // namespace orvane::framework
