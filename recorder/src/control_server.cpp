#include "control_server.h"

#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "data_folder.h"
#include "fatal_error.h"
#include "http/http_server.h"
#include "log.h"
#include "recording_life.h"
#include "request_policy.h"
#include "session_done_wait.h"
#include "stream_token.h"
#include "transcript_file.h"

namespace tallyrec {
namespace {

constexpr std::string_view BODY_RECORDING = R"({"status":"recording"})";
constexpr std::string_view BODY_IDLE = R"({"status":"idle"})";
constexpr std::string_view BODY_OK = R"({"status":"ok"})";
constexpr std::string_view BODY_NO_AUDIO = R"({"error":"sem audio"})";
constexpr std::string_view BODY_FORBIDDEN_ORIGIN = R"({"error":"origem nao permitida"})";
constexpr std::string_view BODY_FORBIDDEN_USER = R"({"error":"usuario nao permitido"})";
constexpr std::string_view UNSAFE_FOLDER_MESSAGE = "Pasta de dados insegura: ";

struct Routes {
  std::shared_ptr<SharedState> state;
  SessionStarter start_session;
};

void send_json(HttpRequest& request, std::uint16_t status, std::string body) {
  HttpHeaders headers{{"Content-Type", "application/json"},
                      {"Access-Control-Allow-Origin", "*"},
                      {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                      {"Access-Control-Allow-Headers", "Content-Type"}};
  request.responder.send({status, std::move(headers), std::move(body)});
}

// A refusal carries nothing that would let a page read it.
HttpReply refusal(std::string_view body) { return {403, {{"Content-Type", "application/json"}}, std::string(body)}; }

// Loopback ports are open to every user of the machine: only the user the recorder runs as
// may drive it or read a meeting. Another user's connection is turned away as it is accepted.
HttpAdmission own_user_only() { return {::geteuid(), refusal(BODY_FORBIDDEN_USER)}; }

bool is_allowed_caller(const HttpRequest& request) {
  return caller_allowed(header_values(request.headers, "Host"), header_values(request.headers, "Origin"),
                        header_values(request.headers, "Sec-Fetch-Site"));
}

std::string error_body(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A data folder that is a link or another user's is not used: the start says so, on standard
// error and in its reply, and starts nothing. Other faults of the folder only make writes fail.
bool refused_unsafe_folder(HttpRequest& request, const SharedState& state) {
  const std::filesystem::path folder = state.wav_path.parent_path();
  const auto usable = ensure_data_folder(folder);
  if (usable || !is_unsafe_folder(usable.error())) return false;
  const std::string message = std::string(UNSAFE_FOLDER_MESSAGE) + folder.string();
  log_error(message);
  send_json(request, 500, error_body(message));
  return true;
}

// The token comes first: a start that cannot go ahead leaves the recording flag, the turn
// list and both files exactly as they were. The previous recording is given up only once the
// new one really records, its connection open and its capture begun (the capture thread
// does that).
void handle_start(HttpRequest& request, Routes& routes) {
  SharedState& state = *routes.state;
  if (state.recording.load()) return send_json(request, 200, std::string(BODY_RECORDING));
  if (refused_unsafe_folder(request, state)) return;
  auto token = obtain_stream_token();
  if (!token) {
    log_error("[token] " + token.error());
    return send_json(request, 500, error_body(token.error()));
  }
  begin_recording(state);
  DoneSender done_sender;
  DoneReceiver done_receiver = done_sender.get_future();
  state.done_receiver.with([&done_receiver](std::optional<DoneReceiver>& slot) {
    slot.reset();
    slot.emplace(std::move(done_receiver));
  });
  routes.start_session(std::move(*token), routes.state, std::move(done_sender));
  send_json(request, 200, std::string(BODY_RECORDING));
}

void handle_stop(HttpRequest& request, Routes& routes) {
  SharedState& state = *routes.state;
  if (!state.recording.load()) return send_json(request, 200, std::string(BODY_IDLE));
  state.recording.store(false);
  state.stop_flag->store(true);
  auto receiver = state.done_receiver.with(
      [](std::optional<DoneReceiver>& slot) { return std::exchange(slot, std::nullopt); });
  if (receiver)
    wait_for_session_done(std::move(*receiver), std::chrono::seconds(STOP_WAIT_SECS),
                          std::chrono::milliseconds(STOP_POLL_MS));
  save_live_transcript(state);
  send_json(request, 200, std::string(BODY_IDLE));
}

void handle_status(HttpRequest& request, Routes& routes) {
  send_json(request, 200, std::string(routes.state->recording.load() ? BODY_RECORDING : BODY_IDLE));
}

// The file as it is on disk at this moment, sent from the open file a piece at a time: the
// length is fixed here, while a recording may go on writing after it.
std::optional<HttpFileBody> open_wav(const std::filesystem::path& path) {
  auto file = open_data_file(path, O_RDONLY);
  if (!file) return std::nullopt;
  struct stat status {};
  if (::fstat(file->get(), &status) != 0) return std::nullopt;
  return HttpFileBody{std::move(*file), static_cast<std::uint64_t>(status.st_size)};
}

void handle_audio(HttpRequest& request, Routes& routes) {
  auto wav = open_wav(routes.state->wav_path);
  if (!wav) return send_json(request, 404, std::string(BODY_NO_AUDIO));
  request.responder.send({200, {{"Content-Type", "audio/wav"}, {"Access-Control-Allow-Origin", "*"}}, {}, std::move(*wav)});
}

// Method and target are compared exactly as they arrived.
void route(HttpRequest& request, Routes& routes) {
  if (!is_allowed_caller(request)) return request.responder.send(refusal(BODY_FORBIDDEN_ORIGIN));
  const std::string& method = request.method;
  const std::string& target = request.target;
  if (method == "POST" && target == "/start") return handle_start(request, routes);
  if (method == "POST" && target == "/stop") return handle_stop(request, routes);
  if (method == "GET" && target == "/status") return handle_status(request, routes);
  if (method == "GET" && target == "/audio") return handle_audio(request, routes);
  send_json(request, 200, std::string(BODY_OK));
}

}  // namespace

void run_control_server(std::shared_ptr<SharedState> state, SessionStarter start_session) {
  const std::string port = std::to_string(CONTROL_PORT);
  auto server = HttpServer::open("127.0.0.1", CONTROL_PORT, {}, own_user_only());
  if (!server) throw FatalError("falha ao abrir porta " + port + ": " + server.error());
  log_info("[tallyrec] http em 127.0.0.1:" + port);
  Routes routes{std::move(state), std::move(start_session)};
  while (auto request = (*server)->next_request()) route(*request, routes);
}

}  // namespace tallyrec
