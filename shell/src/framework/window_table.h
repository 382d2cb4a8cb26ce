// The labels of the windows that exist, readable from any thread. The windows themselves are
// GTK objects and live on the main thread; this table only answers whether one exists.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace orvane::framework {

class WindowTable {
 public:
  bool contains(std::string_view label) const;
  // False when a window of that label exists already.
  bool add(const std::string& label);
  // True when the table is empty afterwards.
  bool remove(std::string_view label);

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> labels_;
};

}  // namespace orvane::framework
