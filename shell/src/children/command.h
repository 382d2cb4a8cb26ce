// What a child process is started with (ChildCommand: program, arguments, working folder and
// environment), and the commands of the two programs the shell keeps as children, as they lie in
// the extra folder. The environment begins as a copy of the shell's own and takes additions in
// order; a name is matched without regard to letter case, and a variable keeps the spelling it
// had first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The shell's own environment, as "NAME=VALUE" entries in its order.
std::vector<std::string> shell_environment();

class ChildCommand {
 public:
  // `environment`: the inherited "NAME=VALUE" entries; none of them is ever dropped.
  ChildCommand(std::filesystem::path program, std::vector<std::string> environment);

  void add_arg(std::string arg);
  void set_working_folder(std::filesystem::path folder);

  // Gives `value` to every variable whose name matches `name` in any letter case, or adds
  // the variable when none does. A pair that no process can receive (an empty name, "=" in
  // the name, a NUL byte in either) is not added and makes the command unstartable.
  void set_env(std::string_view name, std::string_view value);

  const std::filesystem::path& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }
  const std::optional<std::filesystem::path>& working_folder() const { return working_folder_; }
  const std::vector<std::string>& environment() const { return environment_; }

  // False once a pair was refused, or when the program, an argument or the working folder
  // holds a NUL byte: the command cannot be handed to the system as it stands.
  bool startable() const;

 private:
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::optional<std::filesystem::path> working_folder_;
  std::vector<std::string> environment_;
  bool refused_pair_ = false;
};

// The back-end server is node running server.js in the backend folder, told the port, host and
// recorder path, then the pairs of .env.local; the recorder has no arguments and the shell's own
// working folder and is told the back-end's address.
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

// Adds the pairs of the .env.local `file` to the environment of `command`, in file order.
void apply_env_local(const std::filesystem::path& file, ChildCommand& command);

// `environment`: the shell's own, as "NAME=VALUE" entries.
ChildCommand node_server_command(const std::filesystem::path& extra, std::vector<std::string> environment);
ChildCommand recorder_command(const std::filesystem::path& extra, std::vector<std::string> environment);

}  // namespace orvane
