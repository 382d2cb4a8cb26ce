// How a reply body is framed on the wire. An HTTP/1.0 request always gets Content-Length.
// For HTTP/1.1 the request's TE header decides when it names "chunked" or "identity" with a
// weight above zero (the heavier wins, the first on a tie); otherwise a body of
// CHUNKED_FROM_BYTES or more goes chunked and a shorter one with Content-Length.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tallyrec {

inline constexpr std::size_t CHUNKED_FROM_BYTES = 32768;

enum class Framing { content_length, chunked };

// `te_values`: the values of every TE header of the request, in order.
Framing choose_framing(unsigned version, std::span<const std::string_view> te_values, std::size_t body_size);

}  // namespace tallyrec
