// Stand-in for a program the shell starts: writes what it was started with (arguments,
// working folder, environment, open descriptors, session, signal mask and ignored signals) as
// JSON to $CHILD_REPORT_DIR/<program name>.json, then waits to be killed. It exits by itself
// with code 3 once $CHILD_REPORT_DIR/<program name>.exit exists. Every byte outside printable
// ASCII is written as \u00XX, so a reader maps the text back to bytes as Latin-1.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

std::string fds_json() {
  std::vector<std::string> entries;
  DIR* dir = opendir("/proc/self/fd");
  for (dirent* entry = readdir(dir); entry; entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == dirfd(dir)) continue;
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + name, error);
    entries.push_back("[" + name + "," + json_string(target.native()) + "]");
  }
  closedir(dir);
  return json_list(entries);
}

std::string signals_json() {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  std::vector<std::string> blocked;
  std::vector<std::string> ignored;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&mask, sig) == 1) blocked.push_back(std::to_string(sig));
    struct sigaction action {};
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
      ignored.push_back(std::to_string(sig));
  }
  return "\"blocked\":" + json_list(blocked) + ",\"ignored\":" + json_list(ignored);
}

std::string report(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(json_string(argv[i]));
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.push_back(json_string(*entry));
  std::error_code error;
  return "{\"argv\":" + json_list(args) + ",\"cwd\":" + json_string(std::filesystem::current_path(error).native()) +
         ",\"env\":" + json_list(env) + ",\"fds\":" + fds_json() + ",\"pid\":" + std::to_string(getpid()) +
         ",\"sid\":" + std::to_string(getsid(0)) + "," + signals_json() + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("CHILD_REPORT_DIR");
  if (!dir || argc < 1) return 2;
  const std::filesystem::path base = std::filesystem::path(dir) / std::filesystem::path(argv[0]).filename();
  const std::string text = report(argc, argv);  // before any file of our own is open
  const auto partial = base.native() + ".partial";
  std::ofstream(partial) << text;
  std::filesystem::rename(partial, base.native() + ".json");
  const auto exit_file = base.native() + ".exit";
  while (!std::filesystem::exists(exit_file)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 3;
}
