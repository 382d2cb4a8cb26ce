// The idle recorder: tallyrec started, asked GET /status once, then left alone for 60 s (or
// the seconds given as the argument). Its CPU time and its threads' context switches over
// that minute, and its peak resident memory, against `sleep` run alongside for the same
// time as the reference. Goal: no CPU time and no wake-ups at all while idle.
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "recorder_process.h"

namespace {

struct Usage {
  double cpu_ms = 0;
  long switches = 0;  // voluntary and involuntary, summed over threads
  long peak_rss_kib = 0;
};

// A number from a "Name:   value" line of a /proc status file.
long status_field(const std::string& path, const std::string& name) {
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);)
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  return 0;
}

Usage usage_of(pid_t pid) {
  Usage usage;
  const std::string root = "/proc/" + std::to_string(pid);
  std::ifstream stat(root + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  usage.cpu_ms = 1000.0 * (utime + stime) / ::sysconf(_SC_CLK_TCK);
  usage.peak_rss_kib = status_field(root + "/status", "VmHWM");
  if (DIR* tasks = ::opendir((root + "/task").c_str())) {
    while (dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      const std::string task = root + "/task/" + entry->d_name + "/status";
      usage.switches += status_field(task, "voluntary_ctxt_switches") + status_field(task, "nonvoluntary_ctxt_switches");
    }
    ::closedir(tasks);
  }
  return usage;
}

bool ask_status_once() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9876);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET /status HTTP/1.1\r\nConnection: close\r\n\r\n";
  bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
  char buffer[512];
  while (answered && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
  return answered;
}

// `sleep seconds`: its CPU time, context switches and peak memory, from its resource usage.
Usage run_sleep(int seconds) {
  const std::string duration = std::to_string(seconds);
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>(duration.c_str()), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return {};
  int status;
  rusage used{};
  ::wait4(pid, &status, 0, &used);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(used.ru_utime) + ms(used.ru_stime), used.ru_nvcsw + used.ru_nivcsw, used.ru_maxrss};
}

std::string ratio(double value, double reference) {
  if (reference == 0) return value == 0 ? "equal (both 0)" : "reference is 0";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value / reference);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  auto recorder = bench::RecorderProcess::start();
  if (!recorder || !ask_status_once()) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the closed connection settle
  const Usage before = usage_of(recorder->pid());
  const Usage reference = run_sleep(seconds);  // runs for the same minute
  const Usage after = usage_of(recorder->pid());

  const double cpu_ms = after.cpu_ms - before.cpu_ms;
  const long switches = after.switches - before.switches;
  std::printf("idle tallyrec over %d s, against `sleep %d` in the same run\n", seconds, seconds);
  std::printf("  CPU time while idle: tallyrec %.0f ms, sleep %.0f ms, ratio %s\n", cpu_ms, reference.cpu_ms,
              ratio(cpu_ms, reference.cpu_ms).c_str());
  std::printf("  context switches:    tallyrec %ld, sleep %ld, ratio %s\n", switches, reference.switches,
              ratio(switches, reference.switches).c_str());
  std::printf("  peak RSS:            tallyrec %ld KiB, sleep %ld KiB, ratio %s\n", after.peak_rss_kib,
              reference.peak_rss_kib, ratio(after.peak_rss_kib, reference.peak_rss_kib).c_str());
  std::printf("  CPU time since start: tallyrec %.0f ms\n", after.cpu_ms);
  std::printf("  goal (no CPU, no wake-ups while idle): %s\n", cpu_ms == 0 && switches == 0 ? "met" : "NOT met");
  return 0;
}
