#include "probe/readiness_probe.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "framework/log.h"
#include "main_window.h"
#include "socket_address.h"
#include "trust/listener_owner.h"
#include "utf8_text.h"

namespace orvane {
namespace {

constexpr std::string_view HTTP_SCHEME = "http://";
constexpr std::array<std::string_view, 4> READY_PREFIXES = {"HTTP/1.1 2", "HTTP/1.0 2", "HTTP/1.1 3",
                                                            "HTTP/1.0 3"};

// A port text as the probe reads it: decimal, optional leading "+", 0..65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

// Owner of one socket: closed when the owner ends.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A host in numeric IPv4 or IPv6 form is used as it is; any other goes through the system's
// name resolution for stream sockets, keeping its IPv4 and IPv6 answers in their order.
std::vector<SocketAddress> resolve(const std::string& host, std::uint16_t port) {
  if (std::optional<SocketAddress> numeric = numeric_socket_address(host, port)) return {*numeric};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return {};
  std::vector<SocketAddress> endpoints;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    SocketAddress endpoint;
    std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
    endpoint.length = entry->ai_addrlen;
    endpoints.push_back(endpoint);
  }
  freeaddrinfo(found);
  return endpoints;
}

// The first of `endpoints` that accepts a blocking connect, each tried with a socket of its own.
std::optional<Socket> connect_first(const std::vector<SocketAddress>& endpoints) {
  for (const SocketAddress& endpoint : endpoints) {
    Socket socket(::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) continue;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) == 0) {
      return socket;
    }
  }
  return std::nullopt;
}

void set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);  // failure ignored
}

// Sends all of `data`. MSG_NOSIGNAL: a peer that closed early fails the send, it never raises
// SIGPIPE in the shell.
bool send_all(const Socket& socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(socket.get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The one receive of the reply: at most PROBE_READ_BYTES, whatever the first call returns.
// A connection already shut down counts as an empty reply.
std::optional<std::string> receive_once(const Socket& socket) {
  std::array<char, PROBE_READ_BYTES> buffer{};
  const ssize_t received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
  if (received < 0) {
    if (errno == ESHUTDOWN) return std::string();
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(received));
}

bool is_ready_reply(const std::string& reply) {
  const std::string text = decode_utf8_lossy(reply);
  if (text.size() < STATUS_PREFIX_BYTES) return false;
  for (std::string_view prefix : READY_PREFIXES) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

std::string probe_request(const HttpUrlParts& parts) {
  return "GET " + parts.path + " HTTP/1.1\r\nHost: " + parts.authority + "\r\nConnection: close\r\n\r\n";
}

enum class Attempt { Ready, Failed, OtherUsersServer };

Attempt attempt(const HttpUrlParts& parts, std::chrono::milliseconds read_timeout) {
  std::optional<Socket> socket = connect_first(resolve(parts.host, parts.port));
  if (!socket) return Attempt::Failed;
  const std::optional<uid_t> owner = listener_owner(socket->get());
  if (!owner) return Attempt::Failed;  // the server is gone, or the kernel cannot tell
  if (*owner != ::geteuid()) return Attempt::OtherUsersServer;
  set_receive_timeout(*socket, read_timeout);
  if (!send_all(*socket, probe_request(parts))) return Attempt::Failed;
  std::optional<std::string> reply = receive_once(*socket);
  return reply && is_ready_reply(*reply) ? Attempt::Ready : Attempt::Failed;
}

}  // namespace

std::optional<HttpUrlParts> split_http_url(std::string_view url) {
  if (!url.starts_with(HTTP_SCHEME)) return std::nullopt;
  const std::string_view rest = url.substr(HTTP_SCHEME.size());
  const std::size_t slash = rest.find('/');
  HttpUrlParts parts;
  parts.authority = std::string(rest.substr(0, slash));
  parts.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const std::size_t colon = parts.authority.rfind(':');
  parts.host = parts.authority.substr(0, colon);
  parts.port = PROBE_DEFAULT_PORT;
  if (colon != std::string::npos) {
    parts.port = parse_port(std::string_view(parts.authority).substr(colon + 1)).value_or(PROBE_DEFAULT_PORT);
  }
  return parts;
}

Readiness wait_for_server(const HttpUrlParts& parts, const ProbeTiming& timing) {
  const auto start = std::chrono::steady_clock::now();
  Readiness outcome = Readiness::NotReady;
  while (std::chrono::steady_clock::now() - start < timing.deadline) {
    const Attempt result = attempt(parts, timing.read_timeout);
    if (result == Attempt::Ready) return Readiness::Ready;
    if (result == Attempt::OtherUsersServer) outcome = Readiness::OtherUsersServer;
    std::this_thread::sleep_for(timing.retry);
  }
  return outcome;
}

// After another user's server the window stays hidden; it is still navigated, so that the
// page-load guard refuses that server and the window holds the shell's note when the menu
// shows it.
void probe_and_reveal(framework::App app, std::string url) {
  const std::optional<HttpUrlParts> parts = split_http_url(url);
  const Readiness readiness = parts ? wait_for_server(*parts) : Readiness::NotReady;
  if (readiness != Readiness::Ready) framework::log_error("[orvane] servidor nao respondeu em " + url);
  if (readiness == Readiness::OtherUsersServer) {
    framework::log_error("[orvane] servidor de outro usuario em " + url + ": janela nao exibida");
    navigate_main_window(app, url);
    return;
  }
  reveal_main_window(app, url);
}

void start_probe_thread(const framework::App& app, std::string url) {
  try {
    std::thread(probe_and_reveal, app, std::move(url)).detach();
  } catch (const std::system_error& error) {
    framework::fatal(std::string("failed to spawn thread: ") + error.what());
  }
}

}  // namespace orvane
