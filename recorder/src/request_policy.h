// Which callers the control interface serves: programs, not pages. Any page a browser shows
// can reach the loopback address, and the web interface itself talks only to the back-end
// server, so a request that carries an Origin, or that the browser marks with a
// "Sec-Fetch-Site" other than "none" (a media element or a link sends no Origin), is refused.
// The Host must name the interface under a loopback name, which keeps DNS rebinding out. A
// request without Host (HTTP/1.0 clients) is served.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tallyrec {

// Host names of the interface, each followed by ":" and CONTROL_PORT in a Host header.
inline constexpr std::array<std::string_view, 3> CONTROL_HOST_NAMES = {"127.0.0.1", "localhost", "[::1]"};

// `host_values`, `origin_values`, `fetch_site_values`: every Host, Origin and Sec-Fetch-Site
// header of the request. More than one Host is refused.
bool caller_allowed(std::span<const std::string_view> host_values, std::span<const std::string_view> origin_values,
                    std::span<const std::string_view> fetch_site_values);

}  // namespace tallyrec
