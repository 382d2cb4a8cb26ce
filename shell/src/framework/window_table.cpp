/*
 * A mutex-guarded set of window labels. Each method holds the lock for its whole lookup or change,
 * so any thread can ask about a label while the main thread adds and removes labels.
 */
#include "framework/window_table.h"

namespace orvane::framework {

bool WindowTable::contains(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return labels_.find(label) != labels_.end();
}

bool WindowTable::add(const std::string& label) {
  std::lock_guard lock(mutex_);
  return labels_.insert(label).second;
}

bool WindowTable::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto found = labels_.find(label); found != labels_.end()) labels_.erase(found);
  return labels_.empty();
}

}  // namespace orvane::framework
