/*
 * Runs spawn_child against a real helper program, child_report, which writes a JSON report of what
 * it received into the folder named by CHILD_REPORT_DIR. The tests then expect it to exit with
 * status 3 once a child_report.exit file appears in that folder. ShellSideState gives the test
 * process a leaked descriptor, a blocked signal and ignored signals before the spawn, and the
 * report must show none of them. Each test kills or reaps its child, so no_child_left can check
 * that a failed spawn leaves no process behind.
 */
#include "children/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "temp_folder.h"

namespace orvane {
namespace {

// The report driver is built beside this test program.
std::filesystem::path report_driver() {
  // /proc/self/exe resolves to this test binary, so the driver is found wherever the build puts
  // the two together.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "child_report";
}

// The report the driver writes once it runs; null when none came within 20 s.
nlohmann::json wait_for_report(const std::filesystem::path& file) {
  // Polls every 10 ms. After the deadline the open is still tried once, and a file that is still
  // missing yields JSON null.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(file);
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  // parse throws on text that is not JSON, which fails the test instead of returning null.
  return nlohmann::json::parse(text.str());
}

// Blocks until pid ends. A failed or mismatched waitpid is recorded by EXPECT without stopping the
// test.
int wait_status(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

// True only when this process has no children at all, whether running or ended, because
// waitpid(-1) with WNOHANG fails with ECHILD in that case alone.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Reading the /proc/self/fd link gives what this process's descriptor refers to, so the child's
// stdin can be compared with the test's own.
std::string fd_target(int fd) { return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).native(); }

// The shell's side of a start: a descriptor without close-on-exec, a blocked signal and
// ignored ones, which the child must not get.
class ShellSideState {
 public:
  // The pipe is made without O_CLOEXEC. SIGUSR1 is blocked for this thread, and SIGPIPE and SIGHUP
  // are ignored. The earlier mask and handlers are saved so the destructor can restore them.
  ShellSideState() {
    EXPECT_EQ(::pipe(leaked_), 0);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &block, &saved_mask_);
    saved_pipe_ = ::signal(SIGPIPE, SIG_IGN);
    saved_hup_ = ::signal(SIGHUP, SIG_IGN);
  }
  // Undoes the constructor in reverse order, so other tests in the same process see the original
  // signal state.
  ~ShellSideState() {
    ::signal(SIGHUP, saved_hup_);
    ::signal(SIGPIPE, saved_pipe_);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    ::close(leaked_[0]);
    ::close(leaked_[1]);
  }

 private:
  int leaked_[2] = {-1, -1};
  sigset_t saved_mask_;
  sighandler_t saved_pipe_;
  sighandler_t saved_hup_;
};

TEST(Spawn, TheChildGetsItsCommandAndNothingElseOfTheShell) {
  test_support::TempFolder folder;
  const auto work = folder.path() / "work";
  std::filesystem::create_directory(work);
  // The second argument is the starting environment as NAME=value strings. set_env below adds to
  // it or replaces entries.
  ChildCommand command(report_driver(), {"CHILD_REPORT_DIR=" + folder.path().native(), "X=1"});
  command.add_arg("server.js");
  command.add_arg("two words");
  command.set_working_folder(work);
  // The expected environment is read back from command.environment(), so the child must see
  // exactly what set_env made of X and x.
  command.set_env("x", "2");
  command.set_env("BACKEND_URL", "http://127.0.0.1:3847");

  ShellSideState shell_side;
  auto child = spawn_child(command);
  ASSERT_TRUE(child.has_value()) << child.error().message();
  const auto report = wait_for_report(folder.path() / "child_report.json");
  ASSERT_FALSE(report.is_null());

  // argv[0] is the program path as given, and "two words" arrives as one argument, so no shell
  // splitting takes place.
  EXPECT_EQ(report["argv"], (std::vector<std::string>{report_driver().native(), "server.js", "two words"}));
  EXPECT_EQ(report["cwd"], work.native());
  EXPECT_EQ(report["env"], command.environment());
  const auto fds = report["fds"];
  // Only descriptors 0 to 2 are open, so the leaked pipe ends were not inherited. stdin matches
  // the test's own, and stdout and stderr go to /dev/null.
  ASSERT_EQ(fds.size(), 3u) << fds.dump();
  EXPECT_EQ(fds[0], nlohmann::json::array({0, fd_target(0)}));
  EXPECT_EQ(fds[1], nlohmann::json::array({1, "/dev/null"}));
  EXPECT_EQ(fds[2], nlohmann::json::array({2, "/dev/null"}));
  EXPECT_EQ(report["pid"], child->pid());
  EXPECT_EQ(report["sid"], child->pid());  // leader of a session of its own
  // Both lists are empty even though SIGUSR1 was blocked and SIGPIPE and SIGHUP were ignored in
  // the test at spawn time.
  EXPECT_EQ(report["blocked"], nlohmann::json::array());
  EXPECT_EQ(report["ignored"], nlohmann::json::array());

  // The status check below shows that kill ends the child with SIGKILL.
  child->kill();
  const int status = wait_status(child->pid());
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

// The handle goes out of scope without ending the child, and the test can still reap the pid
// itself.
TEST(Spawn, DroppingTheHandleLeavesTheChildRunning) {
  test_support::TempFolder folder;
  pid_t pid = 0;
  {
    auto child = spawn_child(ChildCommand(report_driver(), {"CHILD_REPORT_DIR=" + folder.path().native()}));
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
  }
  ASSERT_FALSE(wait_for_report(folder.path() / "child_report.json").is_null());
  // WNOHANG returns 0 while the child is alive and not yet reaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);  // still running
  folder.write("child_report.exit", "");
  const int status = wait_status(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// Reaping waits for nothing and takes only an ended child, once.
TEST(Spawn, AChildIsReapedOnceItHasEnded) {
  test_support::TempFolder folder;
  auto child = spawn_child(ChildCommand(report_driver(), {"CHILD_REPORT_DIR=" + folder.path().native()}));
  ASSERT_TRUE(child.has_value());
  ASSERT_FALSE(wait_for_report(folder.path() / "child_report.json").is_null());
  EXPECT_FALSE(child->reap());  // still running

  folder.write("child_report.exit", "");
  // A pidfd becomes readable when its process ends. The 20000 ms timeout keeps a child that never
  // exits from hanging the test.
  pollfd ended{child->pidfd(), POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 20000), 1);
  EXPECT_TRUE(child->reap());
  EXPECT_TRUE(no_child_left());
  // The child was already taken by the earlier reap, so a second reap finds nothing.
  EXPECT_FALSE(child->reap());
}

TEST(Spawn, AProgramThatCannotRunLeavesNoChild) {
  test_support::TempFolder folder;
  // The file exists but is written without execute permission, so running it fails with EACCES.
  const auto not_executable = folder.write("plain", "#!/bin/sh\n");
  ChildCommand missing_folder(report_driver(), {});
  missing_folder.set_working_folder(folder.path() / "absent");
  ChildCommand refused_pair(report_driver(), {});
  refused_pair.set_env("", "v");

  // Each command must fail with exactly this error code, and no_child_left then checks that no
  // process is left running or unreaped.
  const std::pair<ChildCommand, int> cases[] = {
      {ChildCommand(folder.path() / "absent", {}), ENOENT},
      {ChildCommand(not_executable, {}), EACCES},
      {missing_folder, ENOENT},
      {refused_pair, EINVAL},
  };
  for (const auto& [command, error] : cases) {
    const auto child = spawn_child(command);
    ASSERT_FALSE(child.has_value()) << command.program();
    EXPECT_EQ(child.error().value(), error) << command.program();
    EXPECT_TRUE(no_child_left()) << command.program();
  }
}

}  // namespace
}  // namespace orvane
