/*
 * Resolves a type to the value registered under it for StateMap::get, and turns a lookup of an
 * unregistered type into a fatal error that names the type.
 */
#include "framework/state_map.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/log.h"

namespace orvane::framework {
namespace {

// The readable name of a C++ type ("orvane::Procs"), for the fatal text.
std::string type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so std::free releases it. On a nonzero status or a
  // null result, the mangled name from type_info is used instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void* StateMap::find(const std::type_info& type) const {
  auto found = values_.find(std::type_index(type));
  if (found == values_.end()) fatal("state() called before manage() for " + type_name(type));
  return found->second.get();
}

}  // namespace orvane::framework
