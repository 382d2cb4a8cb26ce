/*
 * Builds the two child commands from the extra folder: server_files lays out the backend paths,
 * and each command starts from the given environment before its own variables are set.
 */
#include "child_commands.h"

#include <utility>

#include "env_local.h"

namespace orvane {

ServerFiles server_files(const std::filesystem::path& extra) {
  const auto backend = extra / "backend";
  return {backend, extra / "node", backend / "server.js", backend / ".env.local"};
}

std::filesystem::path recorder_program(const std::filesystem::path& extra) { return extra / "tallyrec"; }

ChildCommand node_server_command(const std::filesystem::path& extra, std::vector<std::string> environment) {
  const ServerFiles files = server_files(extra);
  ChildCommand command(files.program, std::move(environment));
  // The script is named relative to the working folder set next, which is files.backend.
  command.add_arg("server.js");
  command.set_working_folder(files.backend);
  command.set_env("PORT", std::to_string(BACKEND_PORT));
  command.set_env("HOSTNAME", BACKEND_HOST);
  command.set_env("TALLYREC_EXE_PATH", recorder_program(extra).native());
  // Runs after the three fixed variables are set.
  apply_env_local(files.env_file, command);
  return command;
}

ChildCommand recorder_command(const std::filesystem::path& extra, std::vector<std::string> environment) {
  ChildCommand command(recorder_program(extra), std::move(environment));
  command.set_env("BACKEND_URL", std::string("http://") + BACKEND_HOST + ":" + std::to_string(BACKEND_PORT));
  return command;
}

}  // namespace orvane
