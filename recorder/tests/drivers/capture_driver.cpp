// Runs one recording's capture thread on the PulseAudio server of the environment, as the
// streaming session would, for the integration tests:
//   capture_driver WAV_PATH PCM_PATH SECONDS
// Every PCM chunk handed over is appended to PCM_PATH, and the sizes they came in are printed
// at the end ("[driver] chunk sizes: 2560 5120"). After SECONDS the stop flag is raised
// ("[driver] stop"), unless the capture has ended its audio before ("[driver] pcm closed"
// is printed whenever the sending end is released).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "capture.h"
#include "log.h"

namespace {

struct ChannelEnd {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
};

class FileSender final : public tallyrec::PcmSender {
 public:
  FileSender(const std::string& path, std::shared_ptr<ChannelEnd> end)
      : out_(path, std::ios::binary | std::ios::trunc), end_(std::move(end)) {}
  ~FileSender() override {
    out_.close();
    if (!sizes_.empty()) {
      std::string listed;
      for (std::size_t size : sizes_) listed += " " + std::to_string(size);
      tallyrec::log_info("[driver] chunk sizes:" + listed);
    }
    tallyrec::log_info("[driver] pcm closed");
    std::lock_guard lock(end_->mutex);
    end_->closed = true;
    end_->changed.notify_all();
  }
  bool try_send(tallyrec::PcmChunk chunk) override {
    out_.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    out_.flush();
    sizes_.insert(chunk.size());
    return true;
  }

 private:
  std::ofstream out_;
  std::set<std::size_t> sizes_;
  std::shared_ptr<ChannelEnd> end_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: capture_driver WAV_PATH PCM_PATH SECONDS\n");
    return 2;
  }
  auto end = std::make_shared<ChannelEnd>();
  auto stop_flag = std::make_shared<std::atomic<bool>>(false);
  auto sender = std::make_unique<FileSender>(argv[2], end);
  std::thread capture(tallyrec::capture_thread_main, std::move(sender), stop_flag, std::filesystem::path(argv[1]),
                      tallyrec::CaptureReport());
  {
    std::unique_lock lock(end->mutex);
    bool ended = end->changed.wait_for(lock, std::chrono::duration<double>(std::stod(argv[3])), [&] { return end->closed; });
    if (!ended) {
      tallyrec::log_info("[driver] stop");
      stop_flag->store(true);
    }
  }
  capture.join();
  tallyrec::log_info("[driver] done");
  return 0;
}
