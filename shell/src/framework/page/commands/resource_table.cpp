#include "framework/page/commands/resource_table.h"

namespace orvane::framework {

uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  uint32_t id = next_id_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

Result<void> ResourceTable::close(int64_t id) {
  if (resources_.erase(id) == 0) return std::unexpected(Error{"no resource with id " + std::to_string(id)});
  return {};
}

void ResourceTable::clear() {
  // Destroying a resource may run code of its own (an icon leaves the bus), so the table is
  // emptied before the resources are released.
  auto released = std::move(resources_);
  resources_.clear();
}

}  // namespace orvane::framework
