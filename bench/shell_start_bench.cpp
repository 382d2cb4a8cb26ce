// The shell's start: the time from the process start to the first request its web view makes
// (GET /app on 127.0.0.1:3847, answered here, as is the readiness probe's request before it),
// and the peak resident memory of the shell with its web processes once the page has loaded;
// each as a ratio against a bare GTK + WebKitGTK window opened the same way in the same run.
// Needs a display (scripts/bench starts Xvfb) and port 3847 free. Rounds alternate between the
// two programs; the medians are compared. Each launch gets a listener of its own, so no
// connection left over from an earlier launch can pass for its first request, and a first
// request that is not a GET of /app or that comes sooner than a process can start is reported
// as a failed measurement.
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int ROUNDS = 5;
constexpr auto FIRST_REQUEST_LIMIT = std::chrono::seconds(30);
constexpr auto LOAD_SETTLE = std::chrono::milliseconds(1500);
// Sooner than any GTK program with a web view can start and ask for a page.
constexpr double LEAST_PLAUSIBLE_MS = 20;
constexpr char PAGE_REPLY[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 44\r\nConnection: close\r\n\r\n"
    "<!doctype html><html><body>bench</body></html>";

using Clock = std::chrono::steady_clock;

struct Sample {
  double first_request_ms;
  long peak_rss_kib;
};

int listen_on_backend_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(3847);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    std::perror("127.0.0.1:3847");
    std::exit(1);
  }
  return fd;
}

pid_t spawn(const std::string& program, const std::filesystem::path& home) {
  std::vector<std::string> variables{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(),
                                     "XDG_CONFIG_HOME=" + (home / "config").string()};
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable(*entry);
    if (!variable.starts_with("HOME=") && !variable.starts_with("XDG_")) variables.emplace_back(variable);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    std::perror(program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct FirstRequest {
  Clock::time_point arrived;
  std::string text;
};

// Accepts connections and answers each request until the first one of a web view; its arrival
// and text. A request without a User-Agent is the shell's readiness probe, which a web view
// never sends: orvane's web view loads the page only after the probe has found the server.
std::optional<FirstRequest> serve_first_request(int listener) {
  auto deadline = Clock::now() + FIRST_REQUEST_LIMIT;
  while (Clock::now() < deadline) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    char buffer[4096];
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    auto arrived = Clock::now();
    if (got > 0) send(client, PAGE_REPLY, sizeof PAGE_REPLY - 1, MSG_NOSIGNAL);
    close(client);
    if (got <= 0) continue;
    std::string text(buffer, std::size_t(got));
    if (text.find("\r\nUser-Agent:") != std::string::npos) return FirstRequest{arrived, std::move(text)};
  }
  return std::nullopt;
}

long status_field(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field + ":")) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return 0;
}

std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      pid_t pid = std::stoi(name);
      if (status_field(pid, "PPid") == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

long peak_rss_kib(pid_t root) {
  long total = 0;
  for (pid_t pid : process_tree(root)) total += status_field(pid, "VmHWM");
  return total;
}

void end_tree(pid_t root) {
  auto tree = process_tree(root);
  for (pid_t pid : tree) kill(pid, SIGKILL);
  waitpid(root, nullptr, 0);
}

[[noreturn]] void fail(const std::string& program, const std::string& why) {
  std::fprintf(stderr, "shell_start_bench: %s %s; no figure\n", program.c_str(), why.c_str());
  std::exit(1);
}

Sample measure(const std::string& program) {
  char pattern[] = "/tmp/orvane-bench.XXXXXX";
  std::filesystem::path home = mkdtemp(pattern);
  const int listener = listen_on_backend_port();
  auto started = Clock::now();
  pid_t pid = spawn(program, home);
  auto request = serve_first_request(listener);
  if (!request) {
    end_tree(pid);
    fail(program, "made no request within " + std::to_string(FIRST_REQUEST_LIMIT.count()) + " s");
  }
  std::this_thread::sleep_for(LOAD_SETTLE);
  Sample sample{std::chrono::duration<double, std::milli>(request->arrived - started).count(), peak_rss_kib(pid)};
  end_tree(pid);
  close(listener);
  std::filesystem::remove_all(home);
  if (!request->text.starts_with("GET /app ")) fail(program, "sent a first request other than GET /app");
  if (sample.first_request_ms < LEAST_PLAUSIBLE_MS) {
    fail(program, "made its first request " + std::to_string(sample.first_request_ms) + " ms after its start");
  }
  return sample;
}

template <class T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "shell_start_bench needs a display (DISPLAY is not set)\n");
    return 1;
  }
  std::vector<double> shell_ms, bare_ms;
  std::vector<long> shell_rss, bare_rss;
  for (int round = 0; round < ROUNDS; ++round) {
    Sample shell = measure(ORVANE_PROGRAM);
    Sample bare = measure(BARE_WEBVIEW_PROGRAM);
    shell_ms.push_back(shell.first_request_ms);
    bare_ms.push_back(bare.first_request_ms);
    shell_rss.push_back(shell.peak_rss_kib);
    bare_rss.push_back(bare.peak_rss_kib);
  }
  double ms = median(shell_ms), reference_ms = median(bare_ms);
  long rss = median(shell_rss), reference_rss = median(bare_rss);
  std::printf("reference: a bare GTK window with a web view loading the same address (reference/bare_webview.cpp)\n");
  std::printf("  start to first load request, median of %d: orvane %.0f ms, bare web view %.0f ms, ratio %.2f "
              "(goal <= 1.2)\n", ROUNDS, ms, reference_ms, ms / reference_ms);
  std::printf("  peak RSS with web processes, median of %d: orvane %ld KiB, bare web view %ld KiB, ratio %.2f "
              "(goal <= 1.2)\n", ROUNDS, rss, reference_rss, static_cast<double>(rss) / static_cast<double>(reference_rss));
}
