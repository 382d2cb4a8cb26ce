#include "http/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <ctime>
#include <sstream>
#include <sys/socket.h>
#include <thread>

#include "base/ascii_case.h"
#include "base/blocking_queue.h"
#include "base/spin_wait.h"
#include "http/deadline_queue.h"
#include "http/http_date.h"
#include "http/reply_body.h"
#include "http/reply_framing.h"
#include "http/socket_owner.h"

namespace tallyrec {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using Clock = DeadlineQueue::Clock;

// Pause before accepting again after the system ran short of descriptors or memory.
constexpr auto ACCEPT_RETRY_PAUSE = std::chrono::milliseconds(100);

// How long each side of the hand-over between the I/O thread and the program's thread stays
// awake after activity: about two round trips of a kept-alive local client.
constexpr auto HAND_OVER_SPIN = std::chrono::microseconds(100);

// A request body that is read off the connection and thrown away.
struct DiscardBody {
  struct value_type {};
  struct reader {
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type&) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& error) { error = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& error) {
      error = {};
      return net::buffer_size(buffers);
    }
    void finish(beast::error_code& error) { error = {}; }
  };
};

using RequestParser = http::request_parser<DiscardBody>;
using Response = http::response<ReplyBody>;

// Errors of a request that arrived but cannot be parsed (as opposed to a connection that
// ended or timed out).
bool is_malformed(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

bool is_transient_accept_error(const beast::error_code& error) {
  return error == net::error::no_descriptors || error == net::error::no_buffer_space ||
         error == net::error::no_memory || error == net::error::connection_aborted ||
         error == beast::errc::too_many_files_open_in_system || error == beast::errc::protocol_error ||
         error == beast::errc::interrupted;
}

HttpHeaders headers_of(const http::request_header<>& message) {
  HttpHeaders headers;
  for (const auto& field : message) headers.push_back({std::string(field.name_string()), std::string(field.value())});
  return headers;
}

// Runs the I/O context until it stops. After handlers have run it keeps polling for a short
// while before it blocks again: the program's reply to a request just handed over, or a
// kept-alive client's next request, usually comes within that window.
void run_io_context(net::io_context& io) {
  while (io.run_one() > 0) {
    if (!spinning_can_help()) continue;
    auto quiet_since = Clock::now();
    while (!io.stopped() && Clock::now() - quiet_since < HAND_OVER_SPIN) {
      if (io.poll() > 0) quiet_since = Clock::now();
    }
  }
}

// The refusal of a connection that the server does not serve, as it goes on the wire.
std::string refusal_text(const HttpReply& refusal) {
  http::response<http::string_body> response{static_cast<http::status>(refusal.status), 11};
  response.set(http::field::server, HTTP_SERVER_NAME);
  response.set(http::field::date, imf_fixdate(std::time(nullptr)));
  for (const HttpHeader& header : refusal.headers) response.insert(header.name, header.value);
  response.body() = refusal.body;
  response.keep_alive(false);
  response.prepare_payload();
  std::ostringstream text;
  text << response;
  return text.str();
}

// Answers `socket` with `text` and closes it, never waiting: the reply fits into the send
// buffer of a new connection. What the client has already sent is read before the close, so
// that the close does not reset the connection under the reply.
void turn_away(tcp::socket& socket, const std::string& text, std::size_t read_limit) {
  const int fd = socket.native_handle();
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)::shutdown(fd, SHUT_WR);
  char buffer[4096];
  for (std::size_t read = 0; read < read_limit;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) break;
    read += static_cast<std::size_t>(got);
  }
  beast::error_code ignored;
  socket.close(ignored);
}

}  // namespace

std::vector<std::string_view> header_values(const HttpHeaders& headers, std::string_view name) {
  std::vector<std::string_view> values;
  for (const HttpHeader& header : headers)
    if (equals_ignoring_ascii_case(header.name, name)) values.push_back(header.value);
  return values;
}

struct HttpServer::Impl {
  Impl(const HttpServerLimits& server_limits, std::optional<HttpAdmission> server_admission)
      : limits(server_limits), admission(std::move(server_admission)) {}
  ~Impl();

  std::expected<void, std::string> listen(const std::string& host, std::uint16_t wanted_port);
  void accept();
  void on_accept(const beast::error_code& error, tcp::socket socket);
  void connection_ended();
  bool admitted(tcp::socket& socket) const;

  const HttpServerLimits limits;
  const std::optional<HttpAdmission> admission;
  net::io_context io{1};
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
  tcp::acceptor acceptor{io};
  DeadlineQueue deadlines{io};
  std::uint16_t port = 0;
  std::size_t connections = 0;
  bool accepting = false;  // an accept is pending or scheduled
  // Declared after the I/O objects: requests still queued at the end post their closing to
  // the I/O context, which must outlive them.
  BlockingQueue<HttpRequest> queue{HAND_OVER_SPIN};
  std::thread thread;
};

// One client connection: reads a request, queues it, writes the reply that comes back
// through its responder, and reads the next request when the connection persists.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(tcp::socket socket, HttpServer::Impl& server)
      : socket_(std::move(socket)), server_(server) {}

  net::any_io_executor executor() { return socket_.get_executor(); }
  void read_request();
  void answer(HttpReply reply);
  void close();

 private:
  // What the reply to the request in hand depends on.
  struct ReplyContext {
    unsigned version = 11;
    bool keep_alive = false;
    bool head = false;
    std::vector<std::string> te_values;
  };

  void on_read(const beast::error_code& error);
  void queue_request();
  void refuse(http::status status);
  void build_response(HttpReply reply);
  void write();
  void write_piece();
  void on_write(const beast::error_code& error);
  void finish();
  void drain();
  void set_deadline(Clock::duration limit);
  void clear_deadline();
  void watch_deadline();
  void unwatch_deadline();
  void on_deadline();

  tcp::socket socket_;
  // The time limit of the transfer under way. The queued entry is moved only when it comes
  // due before the deadline or the deadline comes earlier, so a request costs no timer call.
  Clock::time_point deadline_ = Clock::time_point::max();
  std::optional<DeadlineQueue::Entry> deadline_entry_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  ReplyContext context_;
  Response response_;
  std::optional<http::response_serializer<ReplyBody>> serializer_;
  HttpServer::Impl& server_;
  bool closed_ = false;
};

void HttpConnection::read_request() {
  parser_.emplace();
  parser_->header_limit(server_.limits.header_bytes);
  parser_->body_limit(boost::none);
  set_deadline(server_.limits.transfer_timeout);
  http::async_read(socket_, buffer_, *parser_,
                   [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->on_read(error); });
}

void HttpConnection::on_read(const beast::error_code& error) {
  if (error == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
  if (is_malformed(error)) return refuse(http::status::bad_request);
  if (error) return close();
  queue_request();
}

void HttpConnection::queue_request() {
  const auto& message = parser_->get();
  HttpRequest request{std::string(message.method_string()), std::string(message.target()), message.version(),
                      headers_of(message.base()), HttpResponder(shared_from_this())};
  context_ = {message.version(), message.keep_alive(), message.method() == http::verb::head, {}};
  for (std::string_view value : header_values(request.headers, "TE")) context_.te_values.emplace_back(value);
  parser_.reset();
  clear_deadline();
  server_.queue.push(std::move(request));  // once the queue has ended, the dropped responder closes us
}

// The reply to a request that never reaches the program; the connection closes after it.
void HttpConnection::refuse(http::status status) {
  context_ = {11, false, false, {}};
  answer({static_cast<std::uint16_t>(status), {}, {}});
}

void HttpConnection::answer(HttpReply reply) {
  if (closed_) return;
  build_response(std::move(reply));
  write();
}

void HttpConnection::build_response(HttpReply reply) {
  response_ = Response{};
  response_.version(context_.version);
  response_.result(reply.status);
  response_.set(http::field::server, HTTP_SERVER_NAME);
  response_.set(http::field::date, imf_fixdate(std::time(nullptr)));
  for (const HttpHeader& header : reply.headers) response_.insert(header.name, header.value);
  const std::vector<std::string_view> te_values(context_.te_values.begin(), context_.te_values.end());
  response_.body() = {std::move(reply.body), std::move(reply.file_body)};
  const std::uint64_t size = ReplyBody::size(response_.body());
  if (choose_framing(context_.version, te_values, size) == Framing::chunked)
    response_.chunked(true);
  else
    response_.content_length(size);
  response_.keep_alive(context_.keep_alive);
}

void HttpConnection::write() {
  serializer_.emplace(response_);
  write_piece();
}

// The time limit runs per piece: a client that keeps taking a long body is not cut off.
void HttpConnection::write_piece() {
  set_deadline(server_.limits.transfer_timeout);
  auto done = [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->on_write(error); };
  if (context_.head)
    http::async_write_header(socket_, *serializer_, std::move(done));
  else
    http::async_write_some(socket_, *serializer_, std::move(done));
}

void HttpConnection::on_write(const beast::error_code& error) {
  if (!error && !context_.head && !serializer_->is_done()) return write_piece();
  serializer_.reset();
  response_ = Response{};
  if (error) return close();
  if (!context_.keep_alive) return finish();
  read_request();
}

void HttpConnection::finish() {
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  set_deadline(server_.limits.linger_timeout);
  drain();
}

void HttpConnection::drain() {
  buffer_.clear();
  socket_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](const beast::error_code& error, std::size_t) {
    if (error) return self->close();
    self->drain();
  });
}

void HttpConnection::close() {
  if (closed_) return;
  closed_ = true;
  beast::error_code ignored;
  socket_.close(ignored);  // ends the pending transfer
  unwatch_deadline();
  server_.connection_ended();
}

void HttpConnection::set_deadline(Clock::duration limit) {
  deadline_ = Clock::now() + limit;
  if (!deadline_entry_ || deadline_ < (*deadline_entry_)->first) watch_deadline();
}

// While the program holds the request, no limit runs; an entry still queued comes due and
// finds nothing to do.
void HttpConnection::clear_deadline() { deadline_ = Clock::time_point::max(); }

void HttpConnection::watch_deadline() {
  unwatch_deadline();
  deadline_entry_ = server_.deadlines.add(deadline_, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->on_deadline();
  });
}

void HttpConnection::unwatch_deadline() {
  if (deadline_entry_) server_.deadlines.remove(*deadline_entry_);
  deadline_entry_.reset();
}

void HttpConnection::on_deadline() {
  deadline_entry_.reset();  // the queue has let go of it
  if (closed_ || deadline_ == Clock::time_point::max()) return;
  if (Clock::now() < deadline_) return watch_deadline();
  close();
}

HttpResponder::HttpResponder(std::shared_ptr<HttpConnection> connection) : connection_(std::move(connection)) {}

HttpResponder& HttpResponder::operator=(HttpResponder&& other) noexcept {
  if (this != &other) {
    drop();
    connection_ = std::move(other.connection_);
  }
  return *this;
}

HttpResponder::~HttpResponder() { drop(); }

void HttpResponder::send(HttpReply reply) {
  if (!connection_) return;
  auto connection = std::move(connection_);
  net::post(connection->executor(), [connection, reply = std::move(reply)]() mutable {
    connection->answer(std::move(reply));
  });
}

void HttpResponder::drop() {
  if (!connection_) return;
  auto connection = std::move(connection_);
  net::post(connection->executor(), [connection] { connection->close(); });
}

HttpServer::Impl::~Impl() {
  work.reset();
  io.stop();
  if (thread.joinable()) thread.join();
}

std::expected<void, std::string> HttpServer::Impl::listen(const std::string& host, std::uint16_t wanted_port) {
  beast::error_code error;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(host, std::to_string(wanted_port), tcp::resolver::numeric_service, error);
  if (error) return std::unexpected(error.message());
  if (endpoints.empty()) return std::unexpected("no address for " + host);
  const tcp::endpoint endpoint = *endpoints.begin();
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (!error) port = acceptor.local_endpoint(error).port();
  if (error) return std::unexpected(error.message());
  return {};
}

void HttpServer::Impl::accept() {
  accepting = true;
  acceptor.async_accept([this](const beast::error_code& error, tcp::socket socket) { on_accept(error, std::move(socket)); });
}

void HttpServer::Impl::on_accept(const beast::error_code& error, tcp::socket socket) {
  accepting = false;
  if (is_transient_accept_error(error)) {
    accepting = true;
    deadlines.add(Clock::now() + ACCEPT_RETRY_PAUSE, [this] { accept(); });
    return;
  }
  if (error) {
    // Accepting has failed for good: no further requests will come.
    beast::error_code ignored;
    acceptor.close(ignored);
    queue.close();
    return;
  }
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  if (!admitted(socket)) {
    turn_away(socket, refusal_text(admission->refusal), limits.header_bytes);
    return accept();
  }
  ++connections;
  std::make_shared<HttpConnection>(std::move(socket), *this)->read_request();
  if (connections < limits.max_connections) accept();
}

bool HttpServer::Impl::admitted(tcp::socket& socket) const {
  return !admission || peer_socket_owner(socket.native_handle()) == admission->user;
}

void HttpServer::Impl::connection_ended() {
  --connections;
  if (!accepting && acceptor.is_open()) accept();
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() = default;

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::open(const std::string& host, std::uint16_t port,
                                                                        const HttpServerLimits& limits,
                                                                        std::optional<HttpAdmission> admission) {
  try {
    auto impl = std::make_unique<Impl>(limits, std::move(admission));
    if (auto listening = impl->listen(host, port); !listening) return std::unexpected(listening.error());
    impl->accept();
    impl->thread = std::thread([io = &impl->io] { run_io_context(*io); });
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
  } catch (const std::system_error& failure) {  // no timerfd, or no thread
    return std::unexpected(std::string(failure.what()));
  }
}

std::optional<HttpRequest> HttpServer::next_request() { return impl_->queue.pop(); }

std::uint16_t HttpServer::port() const { return impl_->port; }

}  // namespace tallyrec
