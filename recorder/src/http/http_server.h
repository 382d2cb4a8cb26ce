// The recorder's HTTP layer: an HTTP/1.1 server on one address that hands each parsed request,
// in arrival order, to the thread that asks for it, and writes that thread's reply. The control
// server includes only this header; reply_framing, http_date and deadline_queue are its parts.
//
// The control interface's embedded HTTP/1.1 server. Connections are accepted and requests
// parsed on the server's own I/O thread; each request is handed, in arrival order, to the
// thread that calls next_request, and its reply is written back on the I/O thread. To every
// reply the server adds the status line, "Server", "Date", the framing header and the
// connection's persistence; a HEAD reply carries no body. Request bodies are read and dropped.
// A server may serve one user alone (HttpAdmission): the owner of each client's socket is
// looked up as the connection is accepted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/unique_fd.h"

namespace tallyrec {

inline constexpr std::string_view HTTP_SERVER_NAME = "tallyrec";

struct HttpHeader {
  std::string name;
  std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

// The values of every header called `name` (letter case ignored), in order.
std::vector<std::string_view> header_values(const HttpHeaders& headers, std::string_view name);

// A reply body read from an open file: its first `size` bytes, read and sent a piece at a time
// as the client takes them, so that a reply costs the same memory whatever the file's length.
// A file that turns out shorter ends the connection after what it had.
struct HttpFileBody {
  UniqueFd file;
  std::uint64_t size = 0;
};

struct HttpReply {
  std::uint16_t status = 200;
  HttpHeaders headers;  // the program's headers, sent in this order after "Server" and "Date"
  std::string body;
  std::optional<HttpFileBody> file_body = std::nullopt;  // when set, the body instead of `body`
};

class HttpConnection;

// The way back to the connection a request came from; answer once. Sending does not wait,
// and a client that has gone is passed over. A responder dropped unanswered closes its
// connection.
class HttpResponder {
 public:
  explicit HttpResponder(std::shared_ptr<HttpConnection> connection);
  HttpResponder(HttpResponder&&) noexcept = default;
  HttpResponder& operator=(HttpResponder&&) noexcept;
  ~HttpResponder();

  void send(HttpReply reply);

 private:
  void drop();
  std::shared_ptr<HttpConnection> connection_;
};

struct HttpRequest {
  std::string method;  // as sent; methods are case-sensitive
  std::string target;  // as sent: path and query, undecoded
  unsigned version = 11;  // 10 for HTTP/1.0, 11 for HTTP/1.1
  HttpHeaders headers;  // in arrival order
  HttpResponder responder;
};

// Loopback ports are open to every user of the machine. A server that serves `user` alone
// answers a connection whose socket belongs to anyone else (or whose owner cannot be told)
// with `refusal` and "Connection: close" the moment it is accepted, and closes it without
// waiting for its request: such a connection takes no connection slot and never stands in
// line before the user's requests. The refusal's body is a text body.
struct HttpAdmission {
  uid_t user;
  HttpReply refusal;
};

struct HttpServerLimits {
  // A request whose header block is larger gets 431 and the connection closes.
  std::uint32_t header_bytes = 16 * 1024;
  // Longest time to read one request (or to wait on a kept-alive connection for the next)
  // and to write one piece of a reply; the time the program takes to answer does not count.
  std::chrono::milliseconds transfer_timeout = std::chrono::seconds(60);
  // How long a closing connection still reads what the client sends, so that the client
  // sees the reply instead of a reset.
  std::chrono::milliseconds linger_timeout = std::chrono::seconds(2);
  // With this many connections open, the next is accepted only once one has closed, which
  // keeps the server clear of the descriptor limit.
  std::size_t max_connections = 512;
};

class HttpServer {
 public:
  // Resolves `host`, binds `port` (0: any free port) and listens, then starts the I/O thread.
  // Without `admission` every client is served. The error is the diagnostic text of the step
  // that failed.
  static std::expected<std::unique_ptr<HttpServer>, std::string> open(const std::string& host, std::uint16_t port,
                                                                      const HttpServerLimits& limits = {},
                                                                      std::optional<HttpAdmission> admission = {});
  ~HttpServer();

  // The next request, waiting as long as it takes. Nothing once the server has stopped
  // accepting connections after a failure to accept one and every queued request is out.
  std::optional<HttpRequest> next_request();

  std::uint16_t port() const;

  struct Impl;  // public so that connections can reach the server that accepted them

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallyrec
