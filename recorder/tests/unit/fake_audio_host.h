// A scripted audio host for the capture thread's tests: endpoints given by the test, streams
// that fail to build or start on request, packets the test delivers (16 kHz mono float, so
// they reach the capture thread unchanged), and a record of what was built and released.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "float_channel.h"

namespace tallyrec::testing {

inline audio::StreamFormat float_16k_mono() { return {1, 16000, audio::SampleFormat::F32}; }

// A render endpoint whose handle is its identifier.
inline audio::Endpoint render_endpoint(const std::string& id, std::optional<std::string> description,
                                       std::optional<audio::StreamFormat> format = float_16k_mono()) {
  return {audio::DataFlow::render, id, std::move(description), std::nullopt, format, id};
}

inline audio::Endpoint capture_endpoint(const std::string& id, std::optional<audio::StreamFormat> format) {
  return {audio::DataFlow::capture, id, id, format, std::nullopt, id};
}

struct BuiltStream {
  std::string handle;
  audio::StreamFormat format;
};

class FakeAudioHost final : public audio::AudioHost {
 public:
  // What the test sets up before the capture runs.
  std::optional<std::vector<audio::Endpoint>> listed = std::vector<audio::Endpoint>{};  // nullopt: enumeration fails
  std::optional<audio::Endpoint> default_render;
  std::optional<audio::Endpoint> default_capture;
  std::set<std::string> failing_builds;
  std::map<std::string, std::string> failing_starts;  // handle -> start error
  std::map<std::string, std::vector<FloatBuffer>> delivered_at_start;
  // Called when a stream is released, before it goes (the tests look at the WAV file then).
  std::function<void(const std::string& handle)> on_release;

  std::expected<std::vector<audio::Endpoint>, std::string> endpoints() override {
    if (!listed) return std::unexpected("enumeration failed");
    return *listed;
  }
  std::optional<audio::Endpoint> default_render_endpoint() override { return default_render; }
  std::optional<audio::Endpoint> default_capture_endpoint() override {
    std::lock_guard lock(mutex_);
    capture_default_asked_ = true;
    return default_capture;
  }

  std::expected<std::unique_ptr<audio::InputStream>, std::string> build_input_stream(
      const audio::Endpoint& endpoint, std::uint16_t channels, std::uint32_t sample_rate,
      audio::SampleFormat sample_format, audio::DataCallback on_data, audio::ErrorCallback) override {
    std::lock_guard lock(mutex_);
    built_.push_back({endpoint.handle, {channels, sample_rate, sample_format}});
    if (failing_builds.contains(endpoint.handle)) return std::unexpected("build failed");
    return std::make_unique<Stream>(*this, endpoint.handle, std::move(on_data));
  }

  // Hands a packet to the live stream of `handle`, as the library's thread would.
  void deliver(const std::string& handle, const FloatBuffer& samples) {
    std::lock_guard lock(mutex_);
    auto found = live_.find(handle);
    if (found != live_.end()) found->second->deliver(samples);
  }

  // As when the library discards a stream's callbacks: its channel closes.
  void drop_callbacks(const std::string& handle) {
    std::lock_guard lock(mutex_);
    auto found = live_.find(handle);
    if (found != live_.end()) found->second->on_data = nullptr;
  }

  void wait_until_started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_.size() >= count; });
  }

  std::vector<BuiltStream> built() const {
    std::lock_guard lock(mutex_);
    return built_;
  }
  std::vector<std::string> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<std::string> released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }
  bool capture_default_asked() const {
    std::lock_guard lock(mutex_);
    return capture_default_asked_;
  }

 private:
  class Stream final : public audio::InputStream {
   public:
    Stream(FakeAudioHost& host, std::string handle, audio::DataCallback callback)
        : host(host), handle(std::move(handle)), on_data(std::move(callback)) {}
    ~Stream() override {
      if (host.on_release) host.on_release(handle);
      std::lock_guard lock(host.mutex_);
      host.live_.erase(handle);
      host.released_.push_back(handle);
    }
    std::expected<void, std::string> start() override {
      std::lock_guard lock(host.mutex_);
      if (auto failure = host.failing_starts.find(handle); failure != host.failing_starts.end()) {
        return std::unexpected(failure->second);
      }
      host.live_[handle] = this;
      host.started_.push_back(handle);
      for (const FloatBuffer& samples : host.delivered_at_start[handle]) deliver(samples);
      host.changed_.notify_all();
      return {};
    }
    void deliver(const FloatBuffer& samples) {
      if (on_data) on_data(audio::InputData{samples.data(), samples.size() * sizeof(float)});
    }

    FakeAudioHost& host;
    std::string handle;
    audio::DataCallback on_data;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<BuiltStream> built_;
  std::vector<std::string> started_;
  std::vector<std::string> released_;
  std::map<std::string, Stream*> live_;
  bool capture_default_asked_ = false;
};

}  // namespace tallyrec::testing
