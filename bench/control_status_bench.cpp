// GET /status over one kept-alive connection: requests per second of the real tallyrec
// (parsing on its I/O thread, routing on its control thread, reply serialised back) against
// a minimal single-threaded Beast server in this process that parses each request and
// answers with the very bytes tallyrec sent. Goal: a ratio of at least 0.5.
// Measured twice: with every thread free to move, and with each server confined to one CPU
// (the same one for both) and the client to another, where a hand-over between tallyrec's
// two threads no longer needs to wake a second CPU.
#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "recorder_process.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::string_view REQUEST = "GET /status HTTP/1.1\r\nHost: 127.0.0.1:9876\r\n\r\n";
constexpr auto ROUND = std::chrono::seconds(2);
constexpr int ROUNDS = 3;
constexpr double GOAL = 0.5;

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// One request and its whole reply, which ends once `reply_size` bytes have come (or, when
// `reply_size` is 0, at the end of the header block and the 17-byte body).
std::string round_trip(int fd, std::size_t reply_size) {
  if (::send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(REQUEST.size())) std::exit(1);
  std::string reply;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) std::exit(1);
    reply.append(buffer, got);
    if (reply_size ? reply.size() >= reply_size : reply.ends_with("\r\n\r\n{\"status\":\"idle\"}")) return reply;
  }
}

double requests_per_second(std::uint16_t port, std::size_t reply_size) {
  const int fd = connect_to(port);
  for (int i = 0; i < 1000; ++i) round_trip(fd, reply_size);  // warm-up
  long count = 0;
  const auto started = Clock::now();
  while (Clock::now() - started < ROUND)
    for (int i = 0; i < 100; ++i, ++count) round_trip(fd, reply_size);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ::close(fd);
  return count / seconds;
}

struct Figures {
  double tallyrec = 0;
  double reference = 0;
};

Figures measure(std::uint16_t reference_port, std::size_t reply_size) {
  Figures best;
  for (int round = 0; round < ROUNDS; ++round) {
    best.tallyrec = std::max(best.tallyrec, requests_per_second(9876, reply_size));
    best.reference = std::max(best.reference, requests_per_second(reference_port, reply_size));
  }
  return best;
}

void print(const char* setting, const Figures& figures) {
  const double ratio = figures.tallyrec / figures.reference;
  std::printf("  %s\n", setting);
  std::printf("    tallyrec:       %10.0f requests/s\n", figures.tallyrec);
  std::printf("    minimal Beast:  %10.0f requests/s\n", figures.reference);
  std::printf("    ratio:          %10.2f (goal >= %.1f) %s\n", ratio, GOAL, ratio >= GOAL ? "met" : "NOT met");
}

bool pin(pid_t task, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(task, sizeof set, &set) == 0;
}

// Every thread of process `pid` onto `cpu`.
bool pin_process(pid_t pid, int cpu) {
  DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!tasks) return false;
  bool pinned = true;
  while (dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') pinned = pin(std::atoi(entry->d_name), cpu) && pinned;
  ::closedir(tasks);
  return pinned;
}

// The reference: accept connections one at a time; parse each request with Beast and answer
// it with the fixed bytes.
void serve_reference(tcp::acceptor& acceptor, const std::string& reply, std::promise<pid_t> thread_id) {
  thread_id.set_value(::gettid());
  for (;;) {
    tcp::socket socket = acceptor.accept();
    socket.set_option(tcp::no_delay(true));
    beast::flat_buffer buffer;
    beast::error_code error;
    for (;;) {
      http::request<http::empty_body> request;
      http::read(socket, buffer, request, error);
      if (error) break;
      net::write(socket, net::buffer(reply), error);
      if (error) break;
    }
  }
}

}  // namespace

int main() {
  auto recorder = bench::RecorderProcess::start();
  if (!recorder) return 1;
  const int probe = connect_to(9876);
  const std::string reply = round_trip(probe, 0);
  ::close(probe);

  net::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const std::uint16_t reference_port = acceptor.local_endpoint().port();
  std::promise<pid_t> reference_thread;
  auto reference_tid = reference_thread.get_future();
  std::thread(serve_reference, std::ref(acceptor), reply, std::move(reference_thread)).detach();

  std::printf("GET /status, one kept-alive connection, %zu-byte reply (best of %d rounds of %lld s)\n",
              reply.size(), ROUNDS, static_cast<long long>(ROUND.count()));
  print("threads free to move:", measure(reference_port, reply.size()));
  if (std::thread::hardware_concurrency() >= 2 && pin_process(recorder->pid(), 1) &&
      pin(reference_tid.get(), 1) && pin(0, 0))
    print("each server on CPU 1, the client on CPU 0:", measure(reference_port, reply.size()));
  std::fflush(stdout);
  recorder.reset();
  std::_Exit(0);  // the reference server's thread blocks in accept for good
}
