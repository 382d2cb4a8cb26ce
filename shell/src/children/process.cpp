/*
 * Starts a child with posix_spawn and holds it through a pidfd. ChildHandle owns that descriptor:
 * a move passes it on and leaves -1 behind, so only one handle ever closes it, and kill and reap
 * do nothing on -1. spawn_child first refuses an unstartable command, then has SpawnSetup record
 * the session, signal and descriptor actions, builds argv (program path first) and envp, spawns,
 * and opens the pidfd. If that last step fails, the new child is killed and waited for before the
 * error returns.
 */
#include "children/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

ChildHandle::ChildHandle(pid_t pid, int pidfd) noexcept : pid_(pid), pidfd_(pidfd) {}

// The pid is copied and the pidfd taken, so the moved-from handle's destructor closes nothing.
ChildHandle::ChildHandle(ChildHandle&& other) noexcept
    : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)) {}

ChildHandle& ChildHandle::operator=(ChildHandle&& other) noexcept {
  if (this != &other) {
    // The pidfd held so far is closed first; overwriting it would leak it.
    close();
    pid_ = other.pid_;
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

ChildHandle::~ChildHandle() { close(); }

void ChildHandle::kill() const noexcept {
  // A null siginfo and flags 0 make this act like kill(2) on that one process; the result is
  // dropped.
  if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

bool ChildHandle::reap() const noexcept {
  if (pidfd_ < 0) return false;
  siginfo_t info{};
  // With WNOHANG, a child that is still running gives rc 0 and leaves si_pid at the 0 that info{}
  // set, which is how running is told apart from reaped; once reaped, waitid fails and the result
  // is false.
  const int rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
  return rc == 0 && info.si_pid != 0;
}

void ChildHandle::close() noexcept {
  // The member is set to -1 before the close, so a second call, such as the destructor after a
  // move, closes nothing.
  if (pidfd_ >= 0) ::close(std::exchange(pidfd_, -1));
}

namespace {

// posix_spawn and its helpers return the error number rather than setting errno, so both paths are
// wrapped the same way.
std::error_code from_errno(int code) { return std::error_code(code, std::generic_category()); }

// posix_spawn attributes and file actions, destroyed with their holder.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attr_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or the error number of the first step that failed.
  int prepare(const ChildCommand& command) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // SETSIGDEF with the full set gives every signal its default disposition, and SETSIGMASK with
    // the empty set unblocks all of them in the child.
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    int rc = posix_spawnattr_setflags(&attr_, flags);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
    // The dup2 has to follow the open, so that standard error copies the /dev/null descriptor;
    // standard input is left as the shell has it.
    if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    // In the child, every descriptor above standard error is closed before exec.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    if (rc == 0 && command.working_folder())
      rc = posix_spawn_file_actions_addchdir_np(&actions_, command.working_folder()->c_str());
    return rc;
  }

  const posix_spawnattr_t* attr() const { return &attr_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
};

// The NULL-terminated pointer array exec wants, pointing into `strings`.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> result;
  // exec takes char* const*, hence the cast. The pointers stay valid only while `strings` lives
  // unchanged.
  for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
  result.push_back(nullptr);
  return result;
}

}  // namespace

std::expected<ChildHandle, std::error_code> spawn_child(const ChildCommand& command) {
  if (!command.startable()) return std::unexpected(from_errno(EINVAL));
  SpawnSetup setup;
  if (const int rc = setup.prepare(command); rc != 0) return std::unexpected(from_errno(rc));

  std::vector<std::string> argv_strings{command.program().string()};
  argv_strings.insert(argv_strings.end(), command.args().begin(), command.args().end());
  const auto argv = pointers(argv_strings);
  const auto envp = pointers(command.environment());

  pid_t pid = 0;
  // posix_spawn, not posix_spawnp, so the program path is used as given, without a PATH search.
  const int rc = posix_spawn(&pid, command.program().c_str(), setup.actions(), setup.attr(),
                             argv.data(), envp.data());
  if (rc != 0) return std::unexpected(from_errno(rc));

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    // A child the shell could not hold could not be ended at exit either: end it now. It is
    // not yet reaped, so its pid still names it.
    const int error = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The error reported is the one pidfd_open gave, saved before kill and waitpid could change
    // errno.
    return std::unexpected(from_errno(error));
  }
  return ChildHandle(pid, pidfd);
}

}  // namespace orvane
