// The application's managed state: at most one value per type, registered before the build
// and looked up by type for the lifetime of the application. Looking up a type that was never
// registered is a fatal error naming the type.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace orvane::framework {

class StateMap {
 public:
  // Registers `value` under T; false (and `value` dropped) when T already has a value.
  template <class T>
  bool put(std::unique_ptr<T> value) {
    std::shared_ptr<void> held(std::move(value));
    return values_.try_emplace(std::type_index(typeid(T)), std::move(held)).second;
  }

  // The value registered under T; fatal "state() called before manage() for " + T's name.
  template <class T>
  T& get() const {
    return *static_cast<T*>(find(typeid(T)));
  }

 private:
  void* find(const std::type_info& type) const;

  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orvane::framework
