// How soon the real orvane shows its window once the back-end server is ready: the time from
// the first ready answer to a probe request until the window "Orvane" is mapped. The reference
// is a bare GTK window with a web view that probes the same way and shows itself on the first
// ready answer (reference/bare_reveal.cpp), measured the same way in the same round. A
// stand-in server on 127.0.0.1:3847 refuses the first probe requests with 503, then answers
// 200. Three rounds, each on its own Xvfb and session bus (whatever DISPLAY the caller has);
// the middle ratio counts (goal: at most 1.2). Run it where port 3847 is free.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double GOAL_RATIO = 1.2;
constexpr int ROUNDS = 3;
constexpr int REFUSED_PROBES = 4;
constexpr std::uint16_t BACKEND_PORT = 3847;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "shell_reveal_bench: %s\n", why.c_str());
  std::exit(1);
}

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Starts `arguments` with `extra_env` in place of inherited variables of the same names,
// output to /dev/null; fds not marked close-on-exec are inherited (the pipes of -displayfd and
// --print-address).
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  auto replaced = [&extra_env](std::string_view entry) {
    return std::any_of(extra_env.begin(), extra_env.end(), [entry](const std::string& extra) {
      return entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
    });
  };
  std::vector<char*> envp;
  for (char** entry = environ; *entry; ++entry) {
    if (!replaced(*entry)) envp.push_back(*entry);
  }
  for (const std::string& entry : extra_env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) fail("cannot start " + arguments[0]);
  return pid;
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Starts a service that writes one line (its display number or bus address) to the fd whose
// number it is given in place of "FD" at the end of its last argument; its pid and that line.
std::pair<pid_t, std::string> spawn_with_line(std::vector<std::string> arguments) {
  int ends[2];
  if (::pipe(ends) != 0) fail("no pipe");
  std::string& last = arguments.back();
  last.replace(last.size() - 2, 2, std::to_string(ends[1]));
  const pid_t pid = spawn(arguments);
  ::close(ends[1]);
  std::string line;
  char byte;
  while (::read(ends[0], &byte, 1) == 1 && byte != '\n') line += byte;
  ::close(ends[0]);
  if (line.empty()) fail("no line from " + arguments[0]);
  return {pid, line};
}

// The stand-in back-end server: probe requests (they carry no User-Agent) get 503 until
// REFUSED_PROBES were refused, then everything gets 200.
class StandInServer {
 public:
  StandInServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(BACKEND_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0) {
      fail("port 3847 is taken");
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::optional<Clock::time_point> first_ready() const { return ready_.load() ? std::optional(ready_at_) : std::nullopt; }

 private:
  void serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const std::string request = read_request(connection);
      const bool probe = request.find("User-Agent:") == std::string::npos;
      if (probe && refused_ < REFUSED_PROBES) {
        reply(connection, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ++refused_;
      } else {
        reply(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                          "Connection: close\r\n\r\n<p>ready</p>\n");
        if (probe && !ready_) {
          ready_at_ = Clock::now();
          ready_ = true;
        }
      }
      ::close(connection);
    }
  }

  static std::string read_request(int connection) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{connection, POLLIN, 0};
      if (::poll(&entry, 1, 2000) <= 0) break;
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    return request;
  }

  static void reply(int connection, const std::string& text) { ::send(connection, text.data(), text.size(), MSG_NOSIGNAL); }

  int listener_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int refused_ = 0;
  Clock::time_point ready_at_;
  std::atomic<bool> ready_{false};
};

// Waits up to `timeout` for a top-level window titled `title` to be mapped; when it was.
std::optional<Clock::time_point> wait_mapped(Display* display, const char* title, std::chrono::seconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (!XPending(display)) {
      pollfd entry{ConnectionNumber(display), POLLIN, 0};
      ::poll(&entry, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    const Clock::time_point mapped = Clock::now();
    char* name = nullptr;
    const bool ours = XFetchName(display, event.xmap.window, &name) && name && std::strcmp(name, title) == 0;
    if (name) XFree(name);
    if (ours) return mapped;
  }
  return std::nullopt;
}

// The time from the stand-in's first ready answer to the mapping of the window `title` of
// `program`, started on the round's display and bus; nothing when either did not happen.
std::optional<double> reveal_ms(const fs::path& program, const char* title, const fs::path& folder, Display* display,
                                const std::vector<std::string>& session_env) {
  StandInServer server;
  std::vector<std::string> env = session_env;
  env.insert(env.end(), {"HOME=" + (folder / "home").string(), "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                         "TMPDIR=" + folder.string()});
  const pid_t pid = spawn({program.string()}, env);
  const std::optional<Clock::time_point> mapped = wait_mapped(display, title, std::chrono::seconds(60));
  const std::optional<Clock::time_point> ready = server.first_ready();
  end(pid);
  if (!mapped || !ready) return std::nullopt;
  return ms(*mapped - *ready);
}

// One round; the ratio of orvane's reveal latency to the reference's.
double round_ratio(int round) {
  const fs::path folder = fs::temp_directory_path() / ("orvane-reveal-bench-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "home");
  fs::create_directories(folder / "run");
  fs::permissions(folder / "run", fs::perms::owner_all);
  fs::copy_file(ORVANE_PROGRAM, folder / "orvane");

  auto [x_server, display_number] =
      spawn_with_line({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-displayfd", "FD"});
  auto [bus, bus_address] = spawn_with_line({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=FD"});
  const std::string display_name = ":" + display_number;
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) fail("cannot open " + display_name);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XFlush(display);

  const std::vector<std::string> session_env{"DISPLAY=" + display_name, "DBUS_SESSION_BUS_ADDRESS=" + bus_address};
  const std::optional<double> shell = reveal_ms(folder / "orvane", "Orvane", folder, display, session_env);
  const std::optional<double> reference = reveal_ms(BARE_REVEAL_PROGRAM, "Reference", folder, display, session_env);

  XCloseDisplay(display);
  end(bus);
  end(x_server);
  fs::remove_all(folder);

  if (!shell) fail("round " + std::to_string(round) + ": orvane showed no window after a ready answer");
  if (!reference) fail("round " + std::to_string(round) + ": the reference showed no window after a ready answer");
  const double ratio = *shell / *reference;
  std::printf("round %d: ready answer to window mapped: orvane %.1f ms, bare GTK window %.1f ms, ratio %.3f\n", round,
              *shell, *reference, ratio);
  return ratio;
}

}  // namespace

int main() {
  std::vector<double> ratios;
  for (int round = 1; round <= ROUNDS; ++round) ratios.push_back(round_ratio(round));
  std::sort(ratios.begin(), ratios.end());
  const double ratio = ratios[ratios.size() / 2];
  std::printf("reveal latency, orvane / bare GTK window with a web view that probes the same way: %.3f "
              "(goal: at most %.1f) %s\n", ratio, GOAL_RATIO, ratio <= GOAL_RATIO ? "ok" : "OVER GOAL");
  return 0;
}
