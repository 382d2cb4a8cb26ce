// Runs one real streaming session whose capture thread feeds generated chunks, and prints on
// standard output what happened, each line with the monotonic time in seconds:
//   session_driver <data folder> [--token T] [--chunks N,N,...] [--gap-ms N] [--feed-until-stop]
//                  [--stop-after-ms N] [--restart-after-ms N] [--linger-ms N] [--done-timeout-ms N]
//                  [--no-thread-room]
// --restart-after-ms does what a stop and a newer start do to the shared state ("restarted").
// --no-thread-room first runs a session that fails to connect (so that the runtime's own
// threads, the resolver's included, exist), then caps the address space just above what the
// process holds: no thread stack fits any more and the capture thread cannot be created.
// Byte k of the audio (counted over all chunks) is k % 251, so the peer can check order.
// Lines: "session started", "capture started", "capture declined" (the recording did not go
// ahead), "chunk <index> <size> <queued 0|1>" (timed when handed over), "capture ended",
// "stop raised", then "done fired", "done broken" or "done missing".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "runtime.h"
#include "shared_state.h"
#include "streaming_session.h"

namespace {

using namespace std::chrono;

struct Options {
  std::string folder;
  std::string token = "test-token";
  std::vector<std::size_t> chunks;
  int gap_ms = 200;
  bool feed_until_stop = false;
  int stop_after_ms = -1;
  int restart_after_ms = -1;
  int linger_ms = 0;
  int done_timeout_ms = 30000;
  bool no_thread_room = false;
};

void say(const std::string& event, steady_clock::time_point at = steady_clock::now()) {
  std::printf("%.6f %s\n", duration<double>(at.time_since_epoch()).count(), event.c_str());
  std::fflush(stdout);
}

std::vector<std::size_t> parse_sizes(const std::string& list) {
  std::vector<std::size_t> sizes;
  std::stringstream stream(list);
  for (std::string item; std::getline(stream, item, ',');) sizes.push_back(std::stoul(item));
  return sizes;
}

Options parse_options(int argc, char** argv) {
  if (argc < 2) std::exit(2);
  Options options;
  options.folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--feed-until-stop" || name == "--no-thread-room") {
      (name == "--feed-until-stop" ? options.feed_until_stop : options.no_thread_room) = true;
      continue;
    }
    if (i + 1 >= argc) std::exit(2);
    const std::string value = argv[++i];
    if (name == "--token") options.token = value;
    else if (name == "--chunks") options.chunks = parse_sizes(value);
    else if (name == "--gap-ms") options.gap_ms = std::stoi(value);
    else if (name == "--stop-after-ms") options.stop_after_ms = std::stoi(value);
    else if (name == "--restart-after-ms") options.restart_after_ms = std::stoi(value);
    else if (name == "--linger-ms") options.linger_ms = std::stoi(value);
    else if (name == "--done-timeout-ms") options.done_timeout_ms = std::stoi(value);
    else std::exit(2);
  }
  return options;
}

tallyrec::CaptureFunction generated_capture(const Options& options) {
  return [options](std::unique_ptr<tallyrec::PcmSender> sender, std::shared_ptr<std::atomic<bool>> stop_flag,
                   std::filesystem::path wav_path, tallyrec::CaptureReport report) {
    say("capture started");
    // As the real capture does once it can record: a WAV file (here empty) where it was told,
    // then the recording's word on going ahead.
    { std::ofstream file(wav_path); }
    if (auto begun = report.begun(); !begun || !*begun) {
      say("capture declined");
      return;
    }
    std::size_t offset = 0;
    std::size_t index = 0;
    auto feed = [&](std::size_t size) {
      tallyrec::PcmChunk chunk(size);
      for (auto& byte : chunk) byte = static_cast<std::uint8_t>(offset++ % 251);
      const auto handed_over = steady_clock::now();  // a frame may arrive before the line is out
      const bool queued = sender->try_send(std::move(chunk));
      say("chunk " + std::to_string(index++) + " " + std::to_string(size) + " " + (queued ? "1" : "0"), handed_over);
      std::this_thread::sleep_for(milliseconds(options.gap_ms));
    };
    for (std::size_t size : options.chunks) feed(size);
    while (options.feed_until_stop && !options.chunks.empty() && !stop_flag->load()) feed(options.chunks.back());
    say("capture ended");
  };
}

// The process's mapped bytes, from /proc/self/statm (in pages).
rlim_t mapped_bytes() {
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

void leave_no_room_for_threads(tallyrec::TaskRuntime& runtime, const Options& options) {
  const std::string host = std::getenv("ORVANE_SPEECH_HOST") ? std::getenv("ORVANE_SPEECH_HOST") : "";
  ::setenv("ORVANE_SPEECH_HOST", "localhost:1", 1);
  tallyrec::DoneSender done_sender;
  tallyrec::DoneReceiver done = done_sender.get_future();
  // A folder that does not exist: this session leaves no transcript file behind.
  tallyrec::spawn_session_task(runtime, options.token, tallyrec::make_shared_state(options.folder + "/none"),
                               std::move(done_sender), nullptr);
  if (done.wait_for(milliseconds(options.done_timeout_ms)) != std::future_status::ready) std::exit(3);
  ::setenv("ORVANE_SPEECH_HOST", host.c_str(), 1);
  const rlimit limit{mapped_bytes() + (6u << 20), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  auto runtime = tallyrec::TaskRuntime::create();
  if (!runtime) return 1;
  if (options.no_thread_room) leave_no_room_for_threads(**runtime, options);
  auto state = tallyrec::make_shared_state(options.folder);
  state->recording = true;

  tallyrec::DoneSender done_sender;
  tallyrec::DoneReceiver done = done_sender.get_future();
  say("session started");
  tallyrec::spawn_session_task(**runtime, options.token, state, std::move(done_sender), generated_capture(options));

  const auto start = steady_clock::now();
  const auto deadline = start + milliseconds(options.done_timeout_ms);
  bool stopped = false;
  bool restarted = false;
  while (done.wait_for(milliseconds(5)) != std::future_status::ready && steady_clock::now() < deadline) {
    if (!restarted && options.restart_after_ms >= 0 &&
        steady_clock::now() >= start + milliseconds(options.restart_after_ms)) {
      state->stop_flag->store(true);
      state->recording_number.fetch_add(1);
      state->stop_flag->store(false);
      restarted = true;
      say("restarted");
    }
    if (!stopped && options.stop_after_ms >= 0 && steady_clock::now() >= start + milliseconds(options.stop_after_ms)) {
      state->recording = false;
      state->stop_flag->store(true);
      stopped = true;
      say("stop raised");
    }
  }
  if (done.wait_for(seconds(0)) != std::future_status::ready) {
    say("done missing");
  } else {
    try {
      done.get();
      say("done fired");
    } catch (const std::future_error&) {
      say("done broken");
    }
  }
  std::this_thread::sleep_for(milliseconds(options.linger_ms));
  // Tasks still running (a reader left to itself) end with the process.
  std::fflush(nullptr);
  std::_Exit(0);
}
