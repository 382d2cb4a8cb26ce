// A TCP server on the loopback address for the probe's tests: it takes one connection at a
// time and treats each with the next step of its script (the last step repeats), recording
// the request bytes it read. It runs on a thread of its own until it is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

struct ServerStep {
  enum class Kind { Reply, Silent, Close, Reset } kind = Kind::Reply;
  std::vector<std::string> pieces;  // Reply: sent in turn, with `gap` between them
  std::chrono::milliseconds gap{0};

  static ServerStep reply(std::string text) { return {Kind::Reply, {std::move(text)}, {}}; }
  static ServerStep in_pieces(std::vector<std::string> pieces, std::chrono::milliseconds gap) {
    return {Kind::Reply, std::move(pieces), gap};
  }
  static ServerStep silent() { return {Kind::Silent, {}, {}}; }  // holds on until the client closes
  static ServerStep close() { return {Kind::Close, {}, {}}; }    // closes without reading
  static ServerStep reset() { return {Kind::Reset, {}, {}}; }    // aborts the connection (RST)
};

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ServerStep> script, int family = AF_INET) : script_(std::move(script)) {
    listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0) {
      return;
    }
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  bool listening() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until `fd` is readable or the server stops; false when it stops.
  bool wait_readable(int fd) const {
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0) return true;
    }
    return false;
  }

  void serve() {
    while (wait_readable(listener_)) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const ServerStep& step = script_[std::min<std::size_t>(connections_, script_.size() - 1)];
      ++connections_;
      handle(connection, step);
      ::close(connection);
    }
  }

  void handle(int connection, const ServerStep& step) {
    if (step.kind == ServerStep::Kind::Reset) {
      const linger abort{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      return;
    }
    if (step.kind == ServerStep::Kind::Close) return;
    record(read_request(connection));
    if (step.kind == ServerStep::Kind::Silent) {
      char byte;
      while (wait_readable(connection) && ::recv(connection, &byte, 1, 0) > 0) {
      }
      return;
    }
    for (std::size_t at = 0; at < step.pieces.size(); ++at) {
      if (at > 0) std::this_thread::sleep_for(step.gap);
      ::send(connection, step.pieces[at].data(), step.pieces[at].size(), MSG_NOSIGNAL);
    }
  }

  std::string read_request(int connection) const {
    std::string request;
    char buffer[256];
    while (request.find("\r\n\r\n") == std::string::npos && wait_readable(connection)) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
  }

  void record(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  std::vector<ServerStep> script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace orvane
