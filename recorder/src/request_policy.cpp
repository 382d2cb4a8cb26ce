#include "request_policy.h"

#include <algorithm>
#include <string>

#include "base/ascii_case.h"
#include "control_server.h"

namespace tallyrec {
namespace {

// Host names are compared without regard to letter case; the port must be the interface's.
bool is_control_host(std::string_view host) {
  static const std::string port = std::to_string(CONTROL_PORT);
  if (!host.ends_with(port)) return false;
  host.remove_suffix(port.size());
  if (!host.ends_with(':')) return false;
  host.remove_suffix(1);
  return std::ranges::any_of(CONTROL_HOST_NAMES, [host](std::string_view name) { return equals_ignoring_ascii_case(host, name); });
}

// "none": the user's own act (an address typed in), not a page's request.
bool is_from_a_page(std::string_view fetch_site) { return !equals_ignoring_ascii_case(fetch_site, "none"); }

}  // namespace

bool caller_allowed(std::span<const std::string_view> host_values, std::span<const std::string_view> origin_values,
                    std::span<const std::string_view> fetch_site_values) {
  if (host_values.size() > 1 || !origin_values.empty()) return false;
  if (!host_values.empty() && !is_control_host(host_values.front())) return false;
  return std::ranges::none_of(fetch_site_values, is_from_a_page);
}

}  // namespace tallyrec
