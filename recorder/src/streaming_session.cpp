#include "streaming_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "data_folder.h"
#include "fatal_error.h"
#include "log.h"
#include "pcm_receiver.h"
#include "recording_life.h"
#include "runtime.h"
#include "service_reader.h"
#include "speech_host.h"
#include "transcript_file.h"
#include "ws/ws_client.h"

namespace tallyrec {
namespace {

namespace asio = boost::asio;
using Workers = asio::thread_pool::executor_type;

constexpr std::string_view STREAMING_PATH =
    "/v3/ws?sample_rate=16000&speech_model=universal-3-5-pro&mode=balanced&speaker_labels=true&language_code=pt";
constexpr std::string_view TERMINATE_MESSAGE = R"({"type":"Terminate"})";
// The service ends a session on an audio message shorter than 50 ms (1600 bytes).
constexpr std::size_t MIN_AUDIO_MESSAGE_BYTES = 1600;
constexpr std::chrono::seconds CONNECT_TIMEOUT{10};

// The top level of a task or thread that ended by an exception: its message on standard error.
void report_fatal(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    log_error(error.what());
  } catch (...) {
    log_error("unknown fatal error");
  }
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A call that resumes the waiting coroutine on its own executor, from whichever thread runs it.
template <class Handler>
auto resumer(Handler handler) {
  auto executor = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
  return [handler = std::move(handler), executor]() mutable { asio::post(executor, std::move(handler)); };
}

asio::awaitable<void> wait_until_ready(PcmReceiver& receiver, std::size_t min_bytes) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&receiver, min_bytes](auto handler) { receiver.when_ready(min_bytes, resumer(std::move(handler))); },
      asio::use_awaitable);
}

// The next chunk, or nothing once the channel is closed and empty. When the channel is empty
// it waits until `bytes_wanted` are queued (or the channel fills or closes), so that a frame
// is cut at the same moment as chunk by chunk, with one wake-up instead of one per chunk.
asio::awaitable<std::optional<PcmChunk>> next_chunk(PcmReceiver& receiver, std::size_t bytes_wanted) {
  for (;;) {
    PcmChunk chunk;
    switch (receiver.try_receive(chunk)) {
      case PcmReceiver::Poll::chunk:
        co_return chunk;
      case PcmReceiver::Poll::closed:
        co_return std::nullopt;
      case PcmReceiver::Poll::empty:
        co_await wait_until_ready(receiver, bytes_wanted);
    }
  }
}

// A plain blocking join, run on a worker thread of the runtime so that the connection's strand
// stays free for the reader meanwhile.
asio::awaitable<void> join_on_worker(std::jthread& thread, Workers workers) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&thread, workers](auto handler) {
        asio::post(workers, [&thread, resume = resumer(std::move(handler))]() mutable {
          thread.join();
          resume();
        });
      },
      asio::use_awaitable);
}

// Turns count only while the turn list is this recording's (apply_service_message). A read
// error and the service's Error messages are failures of the recording.
asio::awaitable<void> read_service_messages(WsConnection connection, std::shared_ptr<SharedState> state,
                                            std::uint64_t recording_number) {
  for (;;) {
    auto received = co_await connection.receive();
    if (!received) {
      log_error("[ws] erro de leitura: " + received.error());
      note_failure(*state, recording_number, "erro de leitura: " + received.error());
      co_return;
    }
    if (!*received || (*received)->kind == WsOpcode::close) co_return;
    if ((*received)->kind != WsOpcode::text) continue;
    const ServiceMessage message = parse_service_message((*received)->payload);
    apply_service_message(message, *state, recording_number);
    if (const auto* error = std::get_if<ErrorMessage>(&message)) note_failure(*state, recording_number, error->error);
  }
}

// Tells the session when its reader has ended; both use it on the connection's strand.
struct ReaderWatch {
  explicit ReaderWatch(const asio::any_io_executor& strand) : timer(strand) {}
  bool ended = false;
  asio::steady_timer timer;  // cancelled when the reader ends
};

std::shared_ptr<ReaderWatch> spawn_reader(const asio::any_io_executor& strand, WsConnection connection,
                                          std::shared_ptr<SharedState> state, std::uint64_t recording_number) {
  auto watch = std::make_shared<ReaderWatch>(strand);
  asio::co_spawn(strand, read_service_messages(std::move(connection), std::move(state), recording_number),
                 asio::bind_executor(strand, [watch](std::exception_ptr failure) {
                   report_fatal(failure);
                   watch->ended = true;
                   watch->timer.cancel();
                 }));
  return watch;
}

asio::awaitable<void> wait_for_reader(ReaderWatch& watch) {
  if (watch.ended) co_return;
  watch.timer.expires_after(std::chrono::seconds(READER_WAIT_SECS));
  co_await watch.timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

// The capture writes its WAV file beside the previous one; once it can record, the previous
// recording is given up and the file put in its place. A capture that fails before that ends
// its recording, which then never began.
CaptureReport report_to(std::shared_ptr<SharedState> state, std::uint64_t recording_number) {
  auto began = std::make_shared<std::atomic<bool>>(false);
  return CaptureReport{
      .begun = [state, recording_number, began]() -> std::expected<bool, std::string> {
        auto replaced = replace_previous_recording(*state, recording_number, replacement_path(state->wav_path));
        if (replaced && *replaced) began->store(true);
        return replaced;
      },
      .failed = [state, recording_number, began](const std::string& failure) {
        if (!began->load()) end_recording(*state, recording_number);
        note_failure(*state, recording_number, failure);
      },
      // The transcript may have missed turns while the disk was full.
      .wav_recovered = [state] { save_live_transcript_if_behind(*state); },
  };
}

std::jthread start_capture_thread(CaptureFunction capture, std::unique_ptr<PcmSender> pcm_sender,
                                  std::shared_ptr<SharedState> state, std::uint64_t recording_number) {
  try {
    return std::jthread([capture = std::move(capture), pcm_sender = std::move(pcm_sender),
                         stop_flag = state->stop_flag, wav_path = replacement_path(state->wav_path),
                         report = report_to(state, recording_number)]() mutable {
      try {
        capture(std::move(pcm_sender), std::move(stop_flag), std::move(wav_path), std::move(report));
      } catch (...) {
        report_fatal(std::current_exception());
      }
    });
  } catch (const std::system_error& error) {
    throw FatalError(std::string("failed to spawn thread: ") + error.what());
  }
}

// Frames of exactly PCM_FRAME_BYTES, cut as the chunks arrive, until the channel closes or a
// send fails (a failure of the recording). What is left stays in `pcm_buffer`.
asio::awaitable<void> send_audio(WsConnection& connection, PcmReceiver& pcm_receiver,
                                 std::vector<std::uint8_t>& pcm_buffer, SharedState& state,
                                 std::uint64_t recording_number) {
  while (auto chunk = co_await next_chunk(pcm_receiver, PCM_FRAME_BYTES - pcm_buffer.size())) {
    pcm_buffer.insert(pcm_buffer.end(), chunk->begin(), chunk->end());
    while (pcm_buffer.size() >= PCM_FRAME_BYTES) {
      // The client copies the frame into a masked buffer of its own before the send waits.
      auto sent = co_await connection.send(WsOpcode::binary, {pcm_buffer.data(), PCM_FRAME_BYTES});
      pcm_buffer.erase(pcm_buffer.begin(), pcm_buffer.begin() + PCM_FRAME_BYTES);
      if (!sent) {
        log_error("[ws] envio falhou");
        note_failure(state, recording_number, "envio falhou");
        co_return;
      }
    }
  }
}

// The remainder and Terminate; their results are not used. A remainder shorter than the
// service accepts is made up with silence: the WAV file keeps only what was captured.
asio::awaitable<void> send_terminate(WsConnection& connection, std::vector<std::uint8_t>& pcm_buffer) {
  if (!pcm_buffer.empty() && pcm_buffer.size() < MIN_AUDIO_MESSAGE_BYTES) pcm_buffer.resize(MIN_AUDIO_MESSAGE_BYTES, 0);
  if (!pcm_buffer.empty()) (void)co_await connection.send(WsOpcode::binary, pcm_buffer);
  (void)co_await connection.send(WsOpcode::text, bytes_of(TERMINATE_MESSAGE));
}

asio::awaitable<void> run_streaming_session(std::string token, std::shared_ptr<SharedState> state,
                                            std::uint64_t recording_number, DoneSender done_sender,
                                            CaptureFunction capture, Workers workers) {
  auto connection = co_await WsConnection::connect(streaming_url(token), CONNECT_TIMEOUT);
  if (!connection) {
    // Nothing was captured and the previous recording is still there: this one is over.
    log_error("[ws] erro de conexao: " + connection.error());
    end_recording(*state, recording_number);
    note_failure(*state, recording_number, "erro de conexao: " + connection.error());
    done_sender.set_value();
    co_return;
  }
  if (!is_current_recording(*state, recording_number)) {
    // The recording was stopped, or followed by a newer one, while this connection opened: it
    // leaves no trace. No audio, no Terminate, no reader; the turns and both files stay as the
    // stop (or the newer start) left them.
    (void)co_await connection->close();
    done_sender.set_value();
    co_return;
  }
  auto reader = spawn_reader(co_await asio::this_coro::executor, *connection, state, recording_number);
  auto [pcm_sender, pcm_receiver] = make_pcm_channel(PCM_CHANNEL_CAPACITY);
  // Should anything below fail, the frame must not block its strand joining the thread: the
  // thread owns what it uses and ends with the stop flag.
  std::jthread capture_thread;
  struct DetachOnUnwind {
    std::jthread& thread;
    ~DetachOnUnwind() {
      if (thread.joinable()) thread.detach();
    }
  } detach_on_unwind{capture_thread};
  capture_thread = start_capture_thread(std::move(capture), std::move(pcm_sender), state, recording_number);

  std::vector<std::uint8_t> pcm_buffer;
  co_await send_audio(*connection, pcm_receiver, pcm_buffer, *state, recording_number);
  co_await send_terminate(*connection, pcm_buffer);
  co_await join_on_worker(capture_thread, workers);
  // A capture that ended before any stop (it could not start) has ended the recording.
  if (!state->stop_flag->load()) end_recording(*state, recording_number);
  // The service answers Terminate with its last turns and then closes, which ends the reader.
  // Only then does the Close frame go out: a peer answers a Close at once and sends nothing
  // after it. When the service closed first, its Close has been answered already.
  co_await wait_for_reader(*reader);  // a reader still running is left to itself
  (void)co_await connection->close();
  save_live_transcript(*state);
  done_sender.set_value();
}

}  // namespace

std::string streaming_url(const std::string& token) {
  return "wss://" + speech_host() + std::string(STREAMING_PATH) + "&token=" + token;
}

void spawn_session_task(TaskRuntime& runtime, std::string token, std::shared_ptr<SharedState> state,
                        DoneSender done_sender, CaptureFunction capture) {
  asio::thread_pool& pool = runtime.pool();
  const std::uint64_t recording_number = state->recording_number.load();
  // The sender and the reader share the connection through this strand.
  asio::any_io_executor strand = asio::make_strand(pool);
  asio::co_spawn(strand,
                 run_streaming_session(std::move(token), std::move(state), recording_number, std::move(done_sender),
                                       std::move(capture), pool.get_executor()),
                 report_fatal);
}

}  // namespace tallyrec
