#include "framework/state_map.h"

#include "framework/log.h"
#include "framework/type_name.h"

namespace orvane::framework {

void* StateMap::find(const std::type_info& type) const {
  auto found = values_.find(std::type_index(type));
  if (found == values_.end()) fatal("state() called before manage() for " + type_name(type));
  return found->second.get();
}

}  // namespace orvane::framework
