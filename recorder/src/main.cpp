// tallyrec: records the computer's audio output and the default microphone, streams it to the
// speech service and keeps the live transcript, driven over its HTTP control interface. It
// reads no arguments; it ends when its control server ends, and otherwise runs until the
// desktop shell ends it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "capture.h"
#include "control_server.h"
#include "data_folder.h"
#include "fatal_error.h"
#include "log.h"
#include "runtime.h"
#include "shared_state.h"
#include "streaming_session.h"
#include "transcript_file.h"

namespace tallyrec {
namespace {

constexpr int EXIT_FATAL = 101;

// The body of the control-server thread; a fatal error ends only this thread.
void server_thread_main(std::shared_ptr<SharedState> state, TaskRuntime& runtime) {
  try {
    run_control_server(std::move(state), [&runtime](std::string token, std::shared_ptr<SharedState> shared,
                                                    DoneSender done_sender) {
      spawn_session_task(runtime, std::move(token), std::move(shared), std::move(done_sender), capture_thread_main);
    });
  } catch (const std::exception& error) {
    log_error(error.what());
  }
}

[[noreturn]] void fatal_in_main(const std::string& message) {
  log_error(message);
  std::_Exit(EXIT_FATAL);
}

int recorder_main() {
  auto runtime = TaskRuntime::create();
  if (!runtime) {
    log_error("Error: " + runtime.error());
    return 1;
  }
  std::filesystem::path folder;
  try {
    folder = data_folder_path();
  } catch (const std::exception& error) {
    fatal_in_main(error.what());
  }
  (void)ensure_data_folder(folder);  // a folder that cannot be had only makes its writes fail
  auto state = make_shared_state(folder);
  load_live_transcript(*state);  // the previous meeting's turns stay until a recording begins

  std::thread server;
  try {
    server = std::thread(server_thread_main, std::move(state), std::ref(**runtime));
  } catch (const std::exception&) {
    fatal_in_main("failed to spawn thread");
  }
  server.join();
  // Streaming tasks and capture threads of a recording still under way are abandoned with
  // the process, as when the shell ends it.
  (*runtime)->stop();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace
}  // namespace tallyrec

int main() { return tallyrec::recorder_main(); }
