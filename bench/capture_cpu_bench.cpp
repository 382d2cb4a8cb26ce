// Cost of one recording's capture on a real PulseAudio server: a private daemon with one
// 48 kHz stereo null sink (playing a tone) and a null source as microphone. The capture
// thread (loopback of the sink, the microphone, conversion, mixing and the WAV file, with
// the PCM handed over to a sender that discards it) runs in a child process for 60 s while
// parecord records the same monitor at the same fragment size for the same 60 s. Prints the
// ratio of their CPU times (goal: at most 1.5) and the capture's peak RSS (goal: under 20 MB).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"

namespace {

namespace fs = std::filesystem;

constexpr double RECORD_SECONDS = 60;
constexpr double GOAL_RATIO = 1.5;
constexpr double GOAL_RSS_MB = 20;
constexpr int TONE_RATE = 48000;

extern "C" char** environ;

class DiscardingSender final : public tallyrec::PcmSender {
 public:
  bool try_send(tallyrec::PcmChunk) override { return true; }
};

// The child: one capture thread, stopped after `seconds`; prints its peak resident size in
// kB ("VmHWM"), which, unlike ru_maxrss, does not inherit the spawning process's peak.
int capture_child(const fs::path& wav_path, double seconds) {
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  std::thread capture(tallyrec::capture_thread_main, std::make_unique<DiscardingSender>(), stop_flag, wav_path);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop_flag->store(true);
  capture.join();
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%s\n", line.c_str());
  }
  return 0;
}

double peak_rss_mb(const fs::path& capture_output) {
  std::ifstream in(capture_output);
  for (std::string word; in >> word;) {
    if (word == "VmHWM:" && in >> word) return std::stod(word) / 1024;
  }
  return -1;
}

pid_t spawn(const std::vector<std::string>& arguments, const fs::path& output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  return pid;
}

// CPU time (user and system) of a child, once it has ended.
double wait_for(pid_t pid) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool run_quietly(const std::vector<std::string>& arguments) {
  int status = 0;
  waitpid(spawn(arguments), &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 70 s of a 440 Hz tone at half scale, raw 16-bit stereo, written a second at a time.
void write_tone(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::int16_t> second(std::size_t(TONE_RATE) * 2);
  for (std::size_t frame = 0; frame < std::size_t(TONE_RATE) * 70; ++frame) {
    auto value = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 440 * double(frame) / TONE_RATE)));
    second[2 * (frame % TONE_RATE)] = second[2 * (frame % TONE_RATE) + 1] = value;
    if (frame % TONE_RATE == TONE_RATE - 1) {
      out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size() * 2));
    }
  }
}

pid_t start_daemon(const fs::path& folder, const std::string& socket) {
  fs::create_directories(folder / "run");
  fs::create_directories(folder / "home");
  fs::permissions(folder / "run", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  setenv("HOME", (folder / "home").c_str(), 1);
  pid_t daemon = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--log-target=stderr", "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                        "-L", "module-null-sink sink_name=bench rate=48000 channels=2",
                        "-L", "module-null-source source_name=benchmic"},
                       folder / "pulse.log");
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  for (int tries = 0; !run_quietly({"pactl", "info"}); ++tries) {
    if (tries > 100) {
      std::fprintf(stderr, "PulseAudio did not start; see %s\n", (folder / "pulse.log").c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return daemon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--capture") return capture_child(argv[2], std::stod(argv[3]));

  std::string pattern = (fs::temp_directory_path() / "capture-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path folder = pattern;
  pid_t daemon = start_daemon(folder, (folder / "run" / "native").string());
  run_quietly({"pactl", "set-default-source", "benchmic"});
  write_tone(folder / "tone.raw");

  pid_t player = spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                        "--latency-msec=20", "--device=bench", (folder / "tone.raw").string()});
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const std::string seconds = std::to_string(RECORD_SECONDS);
  pid_t capture = spawn({fs::read_symlink("/proc/self/exe").string(), "--capture", (folder / "capture.wav").string(),
                         seconds},
                        folder / "capture.out");
  pid_t reference = spawn({"parecord", "--latency-msec=20", "--device=bench.monitor", "--format=s16le",
                           "--rate=48000", "--channels=2", "--file-format=wav", (folder / "parecord.wav").string()});
  std::this_thread::sleep_for(std::chrono::duration<double>(RECORD_SECONDS));
  kill(reference, SIGINT);
  double captured = wait_for(capture);
  double recorded = wait_for(reference);
  double peak_mb = peak_rss_mb(folder / "capture.out");

  kill(player, SIGTERM);
  wait_for(player);
  kill(daemon, SIGTERM);
  wait_for(daemon);
  const auto wav_seconds = [&](const char* name) { return double(fs::file_size(folder / name) - 44); };
  std::printf("capture (run_capture in a child process): %.3f s CPU, %.1f s of 16 kHz audio\n", captured,
              wav_seconds("capture.wav") / 32000);
  std::printf("parecord of the same monitor:             %.3f s CPU, %.1f s of 48 kHz audio\n", recorded,
              wav_seconds("parecord.wav") / 192000);
  std::printf("CPU ratio capture/parecord: %.2f (goal <= %.1f); capture peak RSS %.1f MB (goal < %.0f MB)\n",
              captured / recorded, GOAL_RATIO, peak_mb, GOAL_RSS_MB);
  fs::remove_all(folder);
  return 0;
}
