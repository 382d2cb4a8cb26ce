// Which callers the control interface serves. A web page may drive the recorder only from
// the web interface's own origins and only under a loopback Host name, which keeps other
// sites (DNS rebinding included) away from the user's meetings. A request that the browser
// marks as coming from another site ("Sec-Fetch-Site" "cross-site" or "same-site": a media
// element or a link, which send no Origin) is refused unless it carries an allowed Origin. A
// request without Origin (curl, the back-end server) or without Host is served.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tallyrec {

inline constexpr std::array<std::string_view, 3> WEB_ORIGINS = {
    "http://127.0.0.1:3847", "http://localhost:3847", "http://localhost:3000"};

// Host names of the interface, each followed by ":" and CONTROL_PORT in a Host header.
inline constexpr std::array<std::string_view, 3> CONTROL_HOST_NAMES = {"127.0.0.1", "localhost", "[::1]"};

// `host_values`, `origin_values`, `fetch_site_values`: every Host, Origin and Sec-Fetch-Site
// header of the request. More than one Host or Origin is refused.
bool caller_allowed(std::span<const std::string_view> host_values, std::span<const std::string_view> origin_values,
                    std::span<const std::string_view> fetch_site_values);

}  // namespace tallyrec
