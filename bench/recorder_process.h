// The real tallyrec for a benchmark: started with a TMPDIR of its own, its standard output
// read until the ready line; killed and its folder removed when the handle ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

class RecorderProcess {
 public:
  // Makes a fresh folder under /tmp and spawns tallyrec with it as TMPDIR; a handle is returned
  // only once the ready line has been read, and on any failure the local handle's destructor kills
  // the child and removes the folder.
  static std::optional<RecorderProcess> start() {
    char pattern[] = "/tmp/tallyrec-bench.XXXXXX";
    if (!::mkdtemp(pattern)) return std::nullopt;
    RecorderProcess recorder(pattern);
    if (!recorder.spawn() || !recorder.wait_ready()) return std::nullopt;
    return recorder;
  }

  // Leaves -1 in the source's pid and pipe end, so that only one handle kills the child and closes
  // the pipe.
  RecorderProcess(RecorderProcess&& other) noexcept
      : tmpdir_(std::move(other.tmpdir_)), pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)) {}
  RecorderProcess& operator=(RecorderProcess&&) = delete;
  ~RecorderProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (!tmpdir_.empty()) std::filesystem::remove_all(tmpdir_);
  }

  pid_t pid() const { return pid_; }

 private:
  explicit RecorderProcess(std::string tmpdir) : tmpdir_(std::move(tmpdir)) {}

  // The dup2 in the child clears close-on-exec on its standard output, so only the pipe's write
  // end, as standard output, survives exec; the parent then closes its own write end, so that
  // reads see end of file once tallyrec exits.
  bool spawn() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // TMPDIR is replaced by this handle's folder; every other variable is passed on unchanged.
    std::vector<std::string> variables{"TMPDIR=" + tmpdir_};
    for (char** entry = environ; *entry; ++entry)
      if (std::string_view(*entry).substr(0, 7) != "TMPDIR=") variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TALLYREC_PROGRAM), nullptr};
    const int failed = ::posix_spawn(&pid_, TALLYREC_PROGRAM, &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
    // A pid of -1 keeps the destructor from killing anything; the read end is still closed there.
    if (failed) pid_ = -1;
    return !failed;
  }

  // Reads one byte at a time, so nothing after the ready line is consumed; returns false if the
  // pipe ends before that exact line appears.
  bool wait_ready() {
    std::string seen;
    char c;
    while (::read(out_, &c, 1) == 1) {
      if (c != '\n') {
        seen.push_back(c);
        continue;
      }
      if (seen == "[tallyrec] http em 127.0.0.1:9876") return true;
      seen.clear();
    }
    std::fprintf(stderr, "tallyrec did not get ready (is port 9876 taken?)\n");
    return false;
  }

  std::string tmpdir_;
  pid_t pid_ = -1;
  int out_ = -1;  // kept open so that a later line on its standard output cannot fail
};

}  // namespace bench
