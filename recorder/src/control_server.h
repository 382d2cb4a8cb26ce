// The recorder's control interface: HTTP/1.1 on 127.0.0.1:9876. POST /start, POST /stop,
// GET /status and GET /audio; every other request gets {"status":"ok"}. Requests are parsed
// on the HTTP server's own I/O thread and answered one at a time, in arrival order, on the
// thread that runs run_control_server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shared_state.h"

namespace tallyrec {

inline constexpr std::uint16_t CONTROL_PORT = 9876;
inline constexpr int STOP_WAIT_SECS = 10;
inline constexpr int STOP_POLL_MS = 50;

// Starts the streaming task of a recording that obtained `token`; returns at once.
using SessionStarter = std::function<void(std::string token, std::shared_ptr<SharedState> state,
                                          DoneSender done_sender)>;

// Serves until the HTTP server can deliver no more requests. A port that cannot be opened
// throws FatalError("falha ao abrir porta 9876: …").
void run_control_server(std::shared_ptr<SharedState> state, SessionStarter start_session);

}  // namespace tallyrec
