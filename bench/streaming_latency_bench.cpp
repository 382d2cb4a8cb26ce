// The streaming connection against the speech service's stand-in (python3-websockets over TLS
// on loopback, started here). First the time from a 5120-byte chunk handed to the PCM channel
// to its frame arriving at the stand-in, median and 99th percentile over 2000 frames. The
// reference is a minimal TLS WebSocket client on Python's websockets library
// (reference/ws_reference_client.py) sending the same frames, spaced the same way, to the same
// stand-in in the same run: the time from a frame handed to that library to its arrival.
// Then the recorder's resident memory while the stand-in stops reading for 30 s and the
// capture side keeps offering audio: the goal is growth bounded by the 64-chunk channel, not
// by the stall. Fewer than nearly all frames arriving is no measurement: the benchmark fails.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "pcm_channel.h"
#include "runtime.h"
#include "shared_state.h"
#include "streaming_session.h"

extern char** environ;

namespace {

using namespace tallyrec;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int LATENCY_FRAMES = 2000;
constexpr auto LATENCY_SPACING = std::chrono::milliseconds(5);
constexpr int STALL_AFTER_FRAMES = 20;
constexpr int STALL_SECS = 30;
constexpr std::size_t STALL_CHUNK_BYTES = 3200;              // 100 ms of audio
constexpr auto STALL_SPACING = std::chrono::milliseconds(1);  // 100 times faster than capture
constexpr std::uint32_t REFERENCE_BASE = 1u << 24;  // first index of the reference's frames
constexpr double LEAST_ARRIVED_SHARE = 0.99;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "streaming_latency_bench: %s; no figure\n", why.c_str());
  std::exit(1);
}

double seconds_of(Clock::time_point at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

struct Percentiles {
  double median_us;
  double p99_us;
};

Percentiles percentiles(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  auto at = [&](double q) { return seconds[static_cast<std::size_t>(q * double(seconds.size() - 1))] * 1e6; };
  return {at(0.5), at(0.99)};
}

// The stand-in as a child process: it makes its own test CA and reports it and its port.
class StandIn {
 public:
  StandIn(const fs::path& folder, std::vector<std::string> extra) : frames_(folder / "frames.jsonl") {
    const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "tests/standins/speech_standin.py";
    std::vector<std::string> args = {"/usr/bin/python3", script.string(), "--frames", frames_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[4096];
    while (port_ == 0 && std::fgets(line, sizeof line, lines)) {
      std::string text(line);
      text.erase(text.find_last_not_of('\n') + 1);
      if (text.rfind("ca ", 0) == 0) ca_file_ = text.substr(3);
      if (text.rfind("port ", 0) == 0) port_ = std::stoi(text.substr(5));
    }
    std::fclose(lines);
    if (port_ == 0) std::abort();
    ::setenv("SSL_CERT_FILE", ca_file_.c_str(), 1);
    ::setenv("ORVANE_SPEECH_HOST", ("localhost:" + std::to_string(port_)).c_str(), 1);
  }
  ~StandIn() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  int port() const { return port_; }
  const std::string& ca_file() const { return ca_file_; }

  std::vector<nlohmann::json> records() const {
    std::vector<nlohmann::json> all;
    std::ifstream in(frames_);
    for (std::string line; std::getline(in, line);) all.push_back(nlohmann::json::parse(line));
    return all;
  }

 private:
  fs::path frames_;
  pid_t pid_ = 0;
  int port_ = 0;
  std::string ca_file_;
};

// One session to its end, with the given capture function.
void run_session(TaskRuntime& runtime, const fs::path& folder, CaptureFunction capture) {
  auto state = make_shared_state(folder);
  state->recording = true;
  DoneSender done_sender;
  DoneReceiver done = done_sender.get_future();
  spawn_session_task(runtime, "bench-token", state, std::move(done_sender), std::move(capture));
  done.wait();
}

// The index that a benchmark frame carries in its first four bytes, little-endian.
std::uint32_t frame_index(const nlohmann::json& record) {
  const std::string first = record["first"];
  std::uint32_t index = 0;
  for (int b = 3; b >= 0; --b) index = index << 8 | std::uint32_t(std::stoi(first.substr(2 * b, 2), nullptr, 16));
  return index;
}

// Arrival at the stand-in less the time handed over, for every binary frame whose index
// `handed` holds.
std::vector<double> latencies(const StandIn& stand_in, const std::map<std::uint32_t, double>& handed,
                              const char* sender) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last records reach the file
  std::vector<double> found;
  for (const auto& record : stand_in.records()) {
    if (!record.contains("opcode") || record["opcode"] != 2 || record["length"] != PCM_FRAME_BYTES) continue;
    auto at = handed.find(frame_index(record));
    if (at != handed.end()) found.push_back(record["arrived"].get<double>() - at->second);
  }
  if (double(found.size()) < LEAST_ARRIVED_SHARE * LATENCY_FRAMES) {
    fail(std::string(sender) + ": only " + std::to_string(found.size()) + " of " + std::to_string(LATENCY_FRAMES) +
         " frames reached the stand-in");
  }
  return found;
}

std::vector<double> frame_latencies(TaskRuntime& runtime, const fs::path& folder, const StandIn& stand_in) {
  std::vector<Clock::time_point> handed(LATENCY_FRAMES);
  run_session(runtime, folder, [&handed](std::unique_ptr<PcmSender> sender, auto, auto, auto) {
    for (int i = 0; i < LATENCY_FRAMES; ++i) {
      PcmChunk chunk(PCM_FRAME_BYTES, 0);
      for (int b = 0; b < 4; ++b) chunk[b] = static_cast<std::uint8_t>(i >> (8 * b));
      handed[i] = Clock::now();
      if (!sender->try_send(std::move(chunk))) std::abort();
      std::this_thread::sleep_for(LATENCY_SPACING);
    }
  });
  std::map<std::uint32_t, double> by_index;
  for (int i = 0; i < LATENCY_FRAMES; ++i) by_index[std::uint32_t(i)] = seconds_of(handed[i]);
  return latencies(stand_in, by_index, "tallyrec");
}

// The same frames through the reference client, whose lines give each frame's hand-over time.
std::vector<double> reference_latencies(const StandIn& stand_in) {
  const fs::path script = fs::path(ORVANE_SOURCE_DIR) / "bench/reference/ws_reference_client.py";
  const std::string command = "/usr/bin/python3 " + script.string() + " --port " + std::to_string(stand_in.port()) +
                              " --ca " + stand_in.ca_file() + " --frames " + std::to_string(LATENCY_FRAMES) +
                              " --spacing-ms " + std::to_string(LATENCY_SPACING.count()) + " --base " +
                              std::to_string(REFERENCE_BASE);
  FILE* lines = ::popen(command.c_str(), "r");
  if (!lines) fail("cannot start the reference client");
  std::map<std::uint32_t, double> handed;
  unsigned index = 0;
  double at = 0;
  while (std::fscanf(lines, "%u %lf", &index, &at) == 2) handed[index] = at;
  if (::pclose(lines) != 0) fail("the reference client failed");
  return latencies(stand_in, handed, "the reference client");
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void stalled_memory(TaskRuntime& runtime, const fs::path& folder) {
  StandIn stand_in(folder, {"--stall-after", std::to_string(STALL_AFTER_FRAMES), "--stall-secs",
                            std::to_string(STALL_SECS)});
  std::mutex samples_mutex;
  std::vector<std::pair<double, long>> samples;  // (monotonic seconds, resident KiB)
  std::atomic<bool> sampling = true;
  std::thread sampler([&] {
    while (sampling) {
      {
        std::lock_guard lock(samples_mutex);
        samples.emplace_back(seconds_of(Clock::now()), resident_kib());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::atomic<long> offered = 0, dropped = 0;
  const auto end = Clock::now() + std::chrono::seconds(STALL_SECS + 3);
  run_session(runtime, folder, [&](std::unique_ptr<PcmSender> sender, auto, auto, auto) {
    while (Clock::now() < end) {
      ++offered;
      if (!sender->try_send(PcmChunk(STALL_CHUNK_BYTES, 1))) ++dropped;
      std::this_thread::sleep_for(STALL_SPACING);
    }
  });
  sampling = false;
  sampler.join();

  double stall_start = 0, stall_end = 0;
  for (const auto& record : stand_in.records()) {
    if (record.contains("stall_start")) stall_start = record["stall_start"];
    if (record.contains("stall_end")) stall_end = record["stall_end"];
  }
  long at_start = -1, peak = 0, at_ten = -1, at_end = -1;
  for (auto [at, kib] : samples) {
    if (at < stall_start || at > stall_end) continue;
    if (at_start < 0) at_start = kib;
    if (at_ten < 0 && at >= stall_start + 10) at_ten = kib;
    at_end = kib;
    peak = std::max(peak, kib);
  }
  const double bound_kib = double(PCM_CHANNEL_CAPACITY * STALL_CHUNK_BYTES) / 1024;
  std::printf("stall of %.1f s: %ld of %ld chunks dropped at the full channel\n", stall_end - stall_start,
              dropped.load(), offered.load());
  std::printf("resident memory during the stall: %ld KiB at its start, %ld KiB after 10 s, %ld KiB at its end, "
              "peak %ld KiB\n", at_start, at_ten, at_end, peak);
  std::printf("peak growth %ld KiB against the 64-chunk channel's %.0f KiB: ratio %.2f; growth from 10 s to the "
              "end %ld KiB\n", peak - at_start, bound_kib, double(peak - at_start) / bound_kib, at_end - at_ten);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/streaming-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path folder = pattern;
  auto runtime = TaskRuntime::create();
  if (!runtime) return 1;

  Percentiles frames{};
  Percentiles reference{};
  {
    StandIn stand_in(folder, {});
    frames = percentiles(frame_latencies(**runtime, folder, stand_in));
    reference = percentiles(reference_latencies(stand_in));
  }
  std::printf("reference: a minimal TLS WebSocket client on Python's websockets sending the same frames to the same "
              "stand-in\n");
  std::printf("frame handed over -> frame at the stand-in, %d frames each: tallyrec median %.0f us, p99 %.0f us; "
              "reference median %.0f us, p99 %.0f us\n", LATENCY_FRAMES, frames.median_us, frames.p99_us,
              reference.median_us, reference.p99_us);
  std::printf("ratio tallyrec / reference: median %.2f, p99 %.2f\n", frames.median_us / reference.median_us,
              frames.p99_us / reference.p99_us);
  std::fflush(stdout);

  stalled_memory(**runtime, folder);
  fs::remove_all(folder);
  std::fflush(nullptr);
  std::_Exit(0);  // abandoned readers end with the process
}
