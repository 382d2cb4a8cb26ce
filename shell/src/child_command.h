// What a child process is started with: program, arguments, working folder and environment.
// The environment begins as a copy of the shell's own and takes additions in order; a name is
// matched without regard to letter case, and a variable keeps the spelling it had first.
#pragma once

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

}  // namespace orvane
