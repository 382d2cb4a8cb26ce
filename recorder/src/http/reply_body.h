// The body type of the server's replies, for Beast's serializer: either the reply's text,
// handed over in one buffer, or an open file read a piece at a time with pread, so that a
// connection holds one piece of the file at most. Part of http_server; include nowhere else.
#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "http/http_server.h"

namespace tallyrec {

inline constexpr std::size_t FILE_PIECE_BYTES = 64 * 1024;

struct ReplyBody {
  struct value_type {
    std::string text;
    std::optional<HttpFileBody> file;  // when set, the body instead of `text`
  };

  static std::uint64_t size(const value_type& body) { return body.file ? body.file->size : body.text.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& error) { error = {}; }

    // The next buffer, and whether more follow.
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error) {
      error = {};
      return body_.file ? next_piece(error) : whole_text();
    }

   private:
    boost::optional<std::pair<const_buffers_type, bool>> whole_text() {
      if (done_ || body_.text.empty()) return boost::none;
      done_ = true;
      return {{boost::asio::buffer(body_.text), false}};
    }

    boost::optional<std::pair<const_buffers_type, bool>> next_piece(boost::beast::error_code& error) {
      const std::uint64_t left = body_.file->size - offset_;
      if (left == 0) return boost::none;
      if (!piece_) piece_ = std::make_unique<char[]>(FILE_PIECE_BYTES);
      const std::size_t wanted = left < FILE_PIECE_BYTES ? static_cast<std::size_t>(left) : FILE_PIECE_BYTES;
      ssize_t got = -1;
      do got = ::pread(body_.file->file.get(), piece_.get(), wanted, static_cast<off_t>(offset_));
      while (got < 0 && errno == EINTR);
      if (got <= 0) {  // a read error, or the file is shorter than announced
        error = std::error_code(got < 0 ? errno : EIO, std::generic_category());
        return boost::none;
      }
      offset_ += static_cast<std::uint64_t>(got);
      return {{boost::asio::const_buffer(piece_.get(), static_cast<std::size_t>(got)), offset_ < body_.file->size}};
    }

    const value_type& body_;
    std::unique_ptr<char[]> piece_;
    std::uint64_t offset_ = 0;
    bool done_ = false;
  };
};

}  // namespace tallyrec
