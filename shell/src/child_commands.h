// The two programs the shell keeps as children, as they lie in the extra folder, and the
// commands they are started with: the back-end server (node running server.js in the backend
// folder, told the port, host and recorder path, then the pairs of .env.local) and the
// recorder (no arguments, the shell's own working folder, told the back-end's address).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_command.h"

namespace orvane {

inline constexpr std::uint16_t BACKEND_PORT = 3847;
inline constexpr const char* BACKEND_HOST = "127.0.0.1";

struct ServerFiles {
  std::filesystem::path backend;   // working folder
  std::filesystem::path program;   // node
  std::filesystem::path script;    // server.js in backend
  std::filesystem::path env_file;  // .env.local in backend
};

ServerFiles server_files(const std::filesystem::path& extra);
std::filesystem::path recorder_program(const std::filesystem::path& extra);

// `environment`: the shell's own, as "NAME=VALUE" entries.
ChildCommand node_server_command(const std::filesystem::path& extra, std::vector<std::string> environment);
ChildCommand recorder_command(const std::filesystem::path& extra, std::vector<std::string> environment);

}  // namespace orvane
