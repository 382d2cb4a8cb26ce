/*
 * Wraps one libpulse context driven by a PacedMainLoop whose interval is the record packet length.
 * connect() registers callbacks that carry a raw pointer to the connection, starts the loop, then
 * connects under the lock and waits. Every wait is bounded by a Deadline timer on the loop thread,
 * which marks expiry and wakes the waiter. Sink events from the subscription become queries whose
 * answers, or removals, are passed to the registered listeners as running or not running.
 */
#include "audio/pulse_connection.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tallyrec::audio {
namespace {

// A local server answers within milliseconds; this only bounds a server that hangs.
constexpr pa_usec_t WAIT_LIMIT_USEC = 3 * PA_USEC_PER_SEC;

// While streams run, the main loop thread takes what arrived at most once per record
// packet: each wake-up then carries about one packet of every stream.
constexpr std::chrono::microseconds WAKE_INTERVAL{PACKET_USEC};

// Either state ends the connect wait: ready, or failed or terminated.
bool context_settled(pa_context* context) {
  pa_context_state_t state = pa_context_get_state(context);
  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

}  // namespace

PulseConnection::PulseConnection(std::unique_ptr<PacedMainLoop> mainloop, pa_context* context)
    : mainloop_(std::move(mainloop)), context_(context) {}

std::expected<std::shared_ptr<PulseConnection>, std::string> PulseConnection::connect() {
  std::unique_ptr<PacedMainLoop> mainloop = PacedMainLoop::create(WAKE_INTERVAL);
  if (!mainloop) return std::unexpected("PulseAudio: cannot create the main loop");
  pa_context* context = pa_context_new(mainloop->api(), "tallyrec");
  if (!context) return std::unexpected("PulseAudio: cannot create the context");
  // The connection owns the loop, and its destructor stops the loop before the context goes, so no
  // callback outlives the raw pointer handed over below.
  std::shared_ptr<PulseConnection> connection(new PulseConnection(std::move(mainloop), context));
  pa_context_set_state_callback(context, on_context_state, connection.get());
  pa_context_set_subscribe_callback(context, on_event, connection.get());
  // The loop must run before connecting, since only the loop thread advances the context that the
  // wait below watches.
  if (!connection->mainloop_->start()) return std::unexpected("PulseAudio: cannot start the main loop");

  // It is declared after connection, so on every early return the lock is released before a
  // failing connection's destructor calls stop(), which must run without the lock.
  Lock lock(*connection);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return std::unexpected(connection->last_error());
  }
  // False means the Deadline ran out with the context still connecting.
  if (!connection->wait_until([context] { return context_settled(context); })) {
    return std::unexpected("PulseAudio: the server does not answer");
  }
  if (pa_context_get_state(context) != PA_CONTEXT_READY) return std::unexpected(connection->last_error());
  // A failed subscription is not an error; sink states are then simply not followed. The subscribe
  // operation is released without waiting for it.
  if (pa_operation* subscribing = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr)) {
    pa_operation_unref(subscribing);
  }
  return connection;
}

PulseConnection::~PulseConnection() {
  // The thread stops first, so no callback touches the context while it is disconnected and freed.
  mainloop_->stop();
  pa_context_disconnect(context_);
  pa_context_unref(context_);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : mainloop_(*connection.mainloop_) { mainloop_.lock(); }

PulseConnection::Lock::~Lock() { mainloop_.unlock(); }

std::string PulseConnection::last_error() const {
  return std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
}

PulseConnection::Deadline::Deadline(PulseConnection& owner) : connection(owner) {
  auto on_expiry = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* deadline = static_cast<Deadline*>(self);
    deadline->expired = true;
    deadline->connection.signal();
  };
  // The timer fires on the loop thread. It sets expired and signals, so wait_until's loop sees it
  // and returns.
  timer = pa_context_rttime_new(owner.context_, pa_rtclock_now() + WAIT_LIMIT_USEC, on_expiry, this);
  if (!timer) expired = true;  // without a timer no wait could be bounded: do not wait
}

PulseConnection::Deadline::~Deadline() {
  // The Deadline lives inside wait_until with the lock held, so the timer is freed before the loop
  // can run it again.
  if (timer) connection.mainloop_->api()->time_free(timer);
}

bool PulseConnection::complete(pa_operation* operation) {
  if (!operation) return false;
  bool ended = wait_until([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  // Cancelling stops its callback from running later into a collector the caller is about to drop.
  if (!ended) pa_operation_cancel(operation);
  // Both a cancelled operation and a failed one return false.
  bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_unref(operation);
  return done;
}

void PulseConnection::signal() { mainloop_->signal(); }

void PulseConnection::add_sink_listener(SinkStateListener* listener) { listeners_.push_back(listener); }

void PulseConnection::remove_sink_listener(SinkStateListener* listener) {
  std::erase(listeners_, listener);
}

void PulseConnection::query_sink_state(std::uint32_t sink_index) {
  if (pa_operation* query = pa_context_get_sink_info_by_index(context_, sink_index, on_sink_info, this)) {
    pa_operation_unref(query);
    mainloop_->hurry();  // a sink that starts playing is recorded from its answer on
  }
}

bool PulseConnection::read_sink_state(std::uint32_t sink_index) {
  return complete(pa_context_get_sink_info_by_index(context_, sink_index, on_sink_info, this));
}

void PulseConnection::on_context_state(pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }

void PulseConnection::on_event(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
  // Only sink events matter; the subscription mask asks for nothing else.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK) return;
  auto* connection = static_cast<PulseConnection*>(self);
  // A removed sink cannot be queried, so listeners hear it as not running directly. New and
  // changed sinks are queried for their state.
  if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
    connection->tell_listeners(index, false);
  } else {
    connection->query_sink_state(index);
  }
}

void PulseConnection::on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  // Signals on every call, including the end of the list, so read_sink_state's waiter re-checks
  // its operation.
  connection->signal();
  if (eol != 0 || !info) return;
  // Only PA_SINK_RUNNING counts; idle and suspended sinks are reported as not running.
  connection->tell_listeners(info->index, info->state == PA_SINK_RUNNING);
}

void PulseConnection::tell_listeners(std::uint32_t sink_index, bool running) {
  for (SinkStateListener* listener : listeners_) listener->sink_state_changed(sink_index, running);
}

}  // namespace tallyrec::audio
