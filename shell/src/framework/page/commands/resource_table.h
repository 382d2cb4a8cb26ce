// The objects one page created (images, menus, menu items, notification-area icons), reachable
// by the page only through the resource identifiers this table handed out. Nothing of the
// application's own (its icon, its menu) is ever in a page's table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/error.h"

namespace orvane::framework {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  uint32_t add(std::shared_ptr<Resource> resource);

  // The resource `id` when it exists and is a T; an error naming the expected kind otherwise.
  template <class T>
  Result<std::shared_ptr<T>> get(int64_t id, const char* kind) const {
    auto found = resources_.find(id);
    std::shared_ptr<T> resource = found == resources_.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    if (!resource) return std::unexpected(Error{"no " + std::string(kind) + " with resource id " + std::to_string(id)});
    return resource;
  }

  // Calls `visit(id, resource)` for every resource that is a T.
  template <class T, class Visit>
  void each(Visit visit) const {
    for (const auto& [id, resource] : resources_) {
      if (auto typed = std::dynamic_pointer_cast<T>(resource)) visit(id, *typed);
    }
  }

  Result<void> close(int64_t id);

  // Releases everything (the page that created it is gone).
  void clear();

 private:
  std::map<int64_t, std::shared_ptr<Resource>> resources_;
  uint32_t next_id_ = 1;
};

}  // namespace orvane::framework
