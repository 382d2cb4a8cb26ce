/*
 * Implements the WebSocket client over Boost.Asio coroutines. connect parses the URL and runs
 * open_within, which races a timer against name resolution, TCP connect, the TLS handshake and the
 * HTTP upgrade. After that, send and close encode masked frames into Impl's write queue, which
 * writes them one at a time from the front. receive feeds read_buffer to WsMessageReader and reads
 * from the socket only when no whole message is buffered. The close_sent, close_received and
 * read_failed flags, shared by all three, decide when further calls are refused.
 */
#include "ws/ws_client.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <functional>
#include <vector>

#include "ws/ws_error_text.h"
#include "ws/ws_url.h"

namespace tallyrec {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Errors come back as the first tuple element instead of exceptions, so each step checks them
// itself.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
// The fixed value the WebSocket handshake appends to the client key before hashing.
constexpr std::string_view ACCEPT_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Each socket read asks for up to 16 KiB of space in read_buffer.
constexpr std::size_t READ_CHUNK_BYTES = 16 * 1024;

using Opened = std::expected<void, std::string>;

// A completion handler that says it continues the work of the thread that started it: when
// its operation finishes at once, the handler then runs on that thread, still awake, instead
// of being queued for another worker that has to be woken for it.
template <class Handler>
struct Continuation {
  Handler handler;
  template <class... Args>
  void operator()(Args&&... args) {
    handler(std::forward<Args>(args)...);
  }
  friend bool asio_handler_is_continuation(Continuation*) { return true; }
};

std::string base64(const unsigned char* data, std::size_t size) {
  // EVP_EncodeBlock writes 4 characters per 3 input bytes, rounded up, plus a terminating NUL,
  // hence the extra byte. Example: 16 key bytes need 4*6+1 = 25, resized to 24 characters; a
  // 20-byte SHA-1 digest gives 28.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

template <std::size_t N>
std::array<std::uint8_t, N> random_bytes() {
  std::array<std::uint8_t, N> bytes{};
  // A failure throws instead of producing an error text, so it leaves the calling coroutine as an
  // exception.
  if (RAND_bytes(bytes.data(), N) != 1) throw std::runtime_error("no random bytes from OpenSSL");
  return bytes;
}

// The Sec-WebSocket-Accept value a server must answer to `key`.
std::string expected_accept(const std::string& key) {
  // The answer is base64(SHA-1(key + GUID)), the same computation the server has to make.
  const std::string text = key + std::string(ACCEPT_GUID);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
  return base64(digest, size);
}

ssl::context make_tls_context() {
  ssl::context context(ssl::context::tls_client);
  // Servers offering only versions older than TLS 1.2 fail the handshake.
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
  // Without the default roots every server fails verification, which is reported then.
  SSL_CTX_set_default_verify_paths(context.native_handle());
  context.set_verify_mode(ssl::verify_peer);
  return context;
}

bool has_token(const http::response_header<>& response, http::field field, std::string_view token) {
  auto it = response.find(field);
  return it != response.end() && http::token_list(it->value()).exists(token);
}

// What is wrong with a 101 reply, if anything.
std::optional<std::string> upgrade_reply_error(const http::response_header<>& response, const std::string& key) {
  // Beast encodes HTTP/1.1 as 11.
  if (response.version() != 11) return "WebSocket protocol error: handshake reply is not HTTP/1.1";
  if (!has_token(response, http::field::upgrade, "websocket")) {
    return "WebSocket protocol error: handshake reply without \"Upgrade: websocket\"";
  }
  if (!has_token(response, http::field::connection, "upgrade")) {
    return "WebSocket protocol error: handshake reply without \"Connection: Upgrade\"";
  }
  // A missing header reads as empty, which never equals a base64 digest, so it fails here.
  if (response[http::field::sec_websocket_accept] != expected_accept(key)) {
    return "WebSocket protocol error: wrong Sec-WebSocket-Accept in the handshake reply";
  }
  // The request asks for no extension or subprotocol, so any such header in the reply is refused.
  if (response.count(http::field::sec_websocket_extensions) || response.count(http::field::sec_websocket_protocol)) {
    return "WebSocket protocol error: extension or subprotocol that was not asked for";
  }
  return std::nullopt;
}

}  // namespace

struct WsConnection::Impl : std::enable_shared_from_this<WsConnection::Impl> {
  struct Outgoing {
    std::vector<std::uint8_t> frame;
    std::move_only_function<void(error_code)> done;  // may be empty
  };

  // stream is built from tls, which works only because tls is declared, and so initialised, before
  // it.
  explicit Impl(const asio::any_io_executor& executor)
      : tls(make_tls_context()), stream(executor, tls), resolver(executor), connect_timer(executor) {}

  asio::awaitable<Opened> open(const WsUrl& url);
  asio::awaitable<Opened> open_within(const WsUrl& url, std::chrono::steady_clock::duration timeout);
  asio::awaitable<Opened> start_tls(const std::string& host);
  asio::awaitable<Opened> upgrade(const WsUrl& url);

  void queue_frame(WsOpcode kind, std::span<const std::uint8_t> payload,
                   std::move_only_function<void(error_code)> done = nullptr);
  void write_next();
  asio::awaitable<error_code> write_frame(WsOpcode kind, std::span<const std::uint8_t> payload);
  void answer(const WsMessage& message);

  ssl::context tls;
  ssl::stream<tcp::socket> stream;
  tcp::resolver resolver;
  asio::steady_timer connect_timer;
  bool opening = false;  // the timer may still abandon the attempt
  bool timed_out = false;
  boost::beast::flat_buffer read_buffer;
  WsMessageReader reader;
  // Frames stay in the deque until written; push_back on a deque keeps existing elements in place,
  // so the buffer of the front frame stays valid.
  std::deque<Outgoing> writes;  // the front one is being written
  bool close_sent = false;
  bool close_received = false;
  bool read_failed = false;
};

// The timer cancels whichever step is under way; the strand runs it and the steps one at a time.
asio::awaitable<Opened> WsConnection::Impl::open_within(const WsUrl& url, std::chrono::steady_clock::duration timeout) {
  // The flag lets a timer that fires after open has finished do nothing.
  opening = true;
  connect_timer.expires_after(timeout);
  // The handler's shared pointer keeps Impl alive until the timer completes, even if connect has
  // already returned.
  connect_timer.async_wait([self = shared_from_this()](error_code error) {
    if (error || !self->opening) return;
    self->timed_out = true;
    // Cancelling the resolver and closing the socket make whichever step is pending fail. TLS and
    // the upgrade exchange run on that socket, so they are stopped too.
    self->resolver.cancel();
    error_code ignored;
    (void)self->stream.next_layer().close(ignored);
  });
  Opened opened = co_await open(url);
  opening = false;
  connect_timer.cancel();
  // Whatever error the aborted step reported is replaced by the timeout's description.
  if (timed_out) co_return std::unexpected(describe_ws_error(asio::error::timed_out));
  co_return opened;
}

asio::awaitable<Opened> WsConnection::Impl::open(const WsUrl& url) {
  auto [resolve_error, endpoints] =
      co_await resolver.async_resolve(url.host, url.port, tcp::resolver::numeric_service, use_tuple);
  if (resolve_error) co_return std::unexpected(describe_ws_error(resolve_error));
  // A lookup that succeeds with no endpoints is reported as a host that was not found.
  if (endpoints.empty()) co_return std::unexpected(describe_ws_error(asio::error::host_not_found));
  auto [connect_error, endpoint] = co_await asio::async_connect(stream.next_layer(), endpoints, use_tuple);
  if (connect_error) co_return std::unexpected(describe_ws_error(connect_error));
  // Each message leaves whole at once: Nagle's rule would hold a frame's last segment until
  // the earlier ones are acknowledged, up to a round trip (or a delayed acknowledgement) later.
  error_code no_delay_error;
  (void)stream.next_layer().set_option(tcp::no_delay(true), no_delay_error);  // a socket without it still works
  if (auto secured = co_await start_tls(url.host); !secured) co_return secured;
  co_return co_await upgrade(url);
}

asio::awaitable<Opened> WsConnection::Impl::start_tls(const std::string& host) {
  error_code not_an_address;
  (void)asio::ip::make_address(host, not_an_address);
  if (not_an_address) SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());  // names only
  // The certificate must match the URL's host, in addition to the chain check set by verify_peer.
  stream.set_verify_callback(ssl::host_name_verification(host));
  auto [error] = co_await stream.async_handshake(ssl::stream_base::client, use_tuple);
  if (error) co_return std::unexpected(describe_ws_error(error));
  co_return Opened{};
}

asio::awaitable<Opened> WsConnection::Impl::upgrade(const WsUrl& url) {
  const auto key_bytes = random_bytes<16>();
  const std::string key = base64(key_bytes.data(), key_bytes.size());
  // HTTP/1.1 GET of the URL's target, as the upgrade requires.
  http::request<http::empty_body> request(http::verb::get, url.target, 11);
  request.set(http::field::host, url.host_header);
  request.set(http::field::connection, "Upgrade");
  request.set(http::field::upgrade, "websocket");
  request.set(http::field::sec_websocket_version, "13");
  request.set(http::field::sec_websocket_key, key);
  auto [write_error, written] = co_await http::async_write(stream, request, use_tuple);
  if (write_error) co_return std::unexpected(describe_ws_error(write_error));

  // Only the header is read: bytes after it already belong to the WebSocket frames.
  http::response_parser<http::empty_body> parser;
  // read_buffer keeps any bytes past the header, so receive starts from them.
  auto [read_error, read] = co_await http::async_read_header(stream, read_buffer, parser, use_tuple);
  if (read_error) co_return std::unexpected(describe_ws_error(read_error));
  const auto& response = parser.get();
  // Any status other than 101 ends the attempt with the status and its reason.
  if (response.result() != http::status::switching_protocols) {
    co_return std::unexpected(describe_refused_upgrade(response.result_int()));
  }
  if (auto error = upgrade_reply_error(response, key)) co_return std::unexpected(*error);
  co_return Opened{};
}

void WsConnection::Impl::queue_frame(WsOpcode kind, std::span<const std::uint8_t> payload,
                                     std::move_only_function<void(error_code)> done) {
  // Each frame gets a fresh 4-byte mask key. The write starts here only when the queue was empty;
  // otherwise the running write's completion starts it.
  writes.push_back({encode_client_frame(kind, payload, random_bytes<4>()), std::move(done)});
  if (writes.size() == 1) write_next();
}

void WsConnection::Impl::write_next() {
  auto on_written = [self = shared_from_this()](error_code error, std::size_t) {
    // done is moved out before pop_front destroys the entry that holds it.
    auto done = std::move(self->writes.front().done);
    self->writes.pop_front();
    if (!self->writes.empty()) self->write_next();
    // Last, since it may resume a sender that queues the next frame at once.
    if (done) done(error);
  };
  // Continuation marks the handler so that a write finishing at once resumes the sender on this
  // thread.
  asio::async_write(stream, asio::buffer(writes.front().frame), Continuation{std::move(on_written)});
}

asio::awaitable<error_code> WsConnection::Impl::write_frame(WsOpcode kind, std::span<const std::uint8_t> payload) {
  auto [error] = co_await asio::async_initiate<decltype(use_tuple), void(error_code)>(
      [this, kind, payload](auto handler) {
        queue_frame(kind, payload, [handler = std::move(handler)](error_code error) mutable {
          // Resumes the awaiting coroutine with the write's error.
          std::move(handler)(error);
        });
      },
      use_tuple);
  co_return error;
}

void WsConnection::Impl::answer(const WsMessage& message) {
  const auto* payload = reinterpret_cast<const std::uint8_t*>(message.payload.data());
  // A ping that arrives after this side's Close is not answered.
  if (message.kind == WsOpcode::ping && !close_sent) {
    queue_frame(WsOpcode::pong, {payload, message.payload.size()});
  } else if (message.kind == WsOpcode::close) {
    close_received = true;
    // A Close received after sending one completes the closing handshake, so nothing more is sent.
    if (close_sent) return;
    close_sent = true;
    // The reply repeats the peer's status code, without its reason.
    const std::size_t code_bytes = message.payload.empty() ? 0 : 2;
    queue_frame(WsOpcode::close, {payload, code_bytes});
  }
}

WsConnection::WsConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

asio::awaitable<std::expected<WsConnection, std::string>> WsConnection::connect(
    std::string url, std::chrono::steady_clock::duration timeout) {
  auto parsed = parse_ws_url(url);
  if (!parsed) co_return std::unexpected(parsed.error());
  // Impl runs on the caller's executor, the strand that every later call must use.
  auto impl = std::make_shared<Impl>(co_await asio::this_coro::executor);
  if (auto opened = co_await impl->open_within(*parsed, timeout); !opened) co_return std::unexpected(opened.error());
  co_return WsConnection(std::move(impl));
}

asio::awaitable<WsConnection::Sent> WsConnection::send(WsOpcode kind, std::span<const std::uint8_t> payload) {
  Impl& connection = *impl_;
  if (connection.close_sent || connection.close_received || connection.read_failed) {
    co_return std::unexpected("Trying to work with closed connection");
  }
  if (auto error = co_await connection.write_frame(kind, payload)) co_return std::unexpected(describe_ws_error(error));
  co_return Sent{};
}

asio::awaitable<WsConnection::Sent> WsConnection::close() {
  Impl& connection = *impl_;
  // close does not check close_received, but once answer has replied to the peer's Close,
  // close_sent is set and this fails.
  if (connection.close_sent) co_return std::unexpected("Trying to work with closed connection");
  // Set before the write so that a send starting meanwhile is refused.
  connection.close_sent = true;
  if (auto error = co_await connection.write_frame(WsOpcode::close, {})) {
    co_return std::unexpected(describe_ws_error(error));
  }
  co_return Sent{};
}

asio::awaitable<WsConnection::Received> WsConnection::receive() {
  Impl& connection = *impl_;
  for (;;) {
    // Once the peer's Close has been handed out, nothing after it is returned.
    if (connection.close_received) co_return std::nullopt;
    if (connection.read_failed) co_return std::unexpected("Trying to work with closed connection");
    const auto data = connection.read_buffer.data();
    std::size_t consumed = 0;
    // next adds the bytes of the frames it used to consumed, starting from 0 here.
    auto message = connection.reader.next({static_cast<const std::uint8_t*>(data.data()), data.size()}, consumed);
    // Used bytes are dropped even on error, before the flag is set.
    connection.read_buffer.consume(consumed);
    if (!message) {
      connection.read_failed = true;
      co_return std::unexpected(message.error());
    }
    if (*message) {
      // The reply is queued before the message goes to the caller, so pings are answered even if
      // the caller ignores them.
      connection.answer(**message);
      co_return message;
    }
    auto [error, size] =
        co_await connection.stream.async_read_some(connection.read_buffer.prepare(READ_CHUNK_BYTES), use_tuple);
    if (error) {
      connection.read_failed = true;
      co_return std::unexpected(describe_ws_error(error));
    }
    // Makes the new bytes part of data() for the next parse.
    connection.read_buffer.commit(size);
  }
}

}  // namespace tallyrec
