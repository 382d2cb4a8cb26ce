// One client connection to a PulseAudio server on a main loop thread of its own that wakes at
// most once per record packet while nobody waits for an answer: the context, bounded waits
// for its answers (a server that stops answering never hangs the caller), and the running
// state of sinks, followed through the context's subscription.
// Only the PulseAudio backend includes this header.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "audio/paced_main_loop.h"

namespace tallyrec::audio {

// The length of the packets that record streams hand over, and of the main loop's sleep while
// they run. Each packet costs a wake-up of the main loop and of the capture thread, a pass and
// a write of the WAV file; 80 ms make exactly two packets per 160 ms frame for the speech
// service and stay below the capture's 100 ms wait, so a pass rarely times out. A frame leaves
// at the first wake-up after its last piece came from the server: on average 40 ms later, at
// most 80 ms (30 and 60 ms more than with 20 ms packets).
inline constexpr pa_usec_t PACKET_USEC = 80 * PA_USEC_PER_MSEC;

// Told whether a sink is running (at least one stream plays into it); on the main loop thread.
class SinkStateListener {
 public:
  virtual void sink_state_changed(std::uint32_t sink_index, bool running) = 0;

 protected:
  ~SinkStateListener() = default;
};

class PulseConnection {
 public:
  // Connects to the server the environment names (PULSE_SERVER, else the default); never
  // starts one. Fails when no server answers within a few seconds.
  static std::expected<std::shared_ptr<PulseConnection>, std::string> connect();
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Holds the main loop's (recursive) lock: no callback runs while it is held.
  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    PacedMainLoop& mainloop_;
  };

  pa_context* context() const { return context_; }
  // The text of the context's last error.
  std::string last_error() const;

  // With the lock held once: waits until `done` holds, at most a few seconds; true when it
  // holds. Callbacks that change what `done` reads call signal().
  template <typename Done>
  bool wait_until(Done done) {
    Deadline deadline(*this);
    while (!done() && !deadline.expired) mainloop_->wait();
    return done();
  }
  // With the lock held once: waits for an operation to end and releases it. False when there
  // was none (the request failed) or it did not end in time (it is then cancelled).
  bool complete(pa_operation* operation);
  void signal();

  // With the lock held.
  void add_sink_listener(SinkStateListener* listener);
  void remove_sink_listener(SinkStateListener* listener);
  // On the main loop thread: asks for the sink's state; the listeners hear the answer.
  void query_sink_state(std::uint32_t sink_index);
  // With the lock held once: asks for the sink's state and waits for the answer, which the
  // listeners hear before this returns. False when no answer came.
  bool read_sink_state(std::uint32_t sink_index);

 private:
  struct Deadline {
    explicit Deadline(PulseConnection& connection);
    ~Deadline();
    PulseConnection& connection;
    pa_time_event* timer;
    bool expired = false;
  };

  PulseConnection(std::unique_ptr<PacedMainLoop> mainloop, pa_context* context);
  static void on_context_state(pa_context* context, void* self);
  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                       void* self);
  static void on_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* self);
  void tell_listeners(std::uint32_t sink_index, bool running);

  std::unique_ptr<PacedMainLoop> mainloop_;
  pa_context* context_;
  std::vector<SinkStateListener*> listeners_;
};

}  // namespace tallyrec::audio
