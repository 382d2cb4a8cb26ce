/*
 * Builds what each child is started with: the environment starts as a copy of environ, set_env
 * rewrites every entry whose name matches in any letter case or appends a new one, and a refused
 * pair or any NUL byte is remembered so that startable can report whether the command could be
 * handed to posix_spawn. node_server_command sets the port, host and recorder path before it
 * applies .env.local, so a pair of that file with one of those names replaces the value set here.
 */
#include "children/command.h"

#include <algorithm>
#include <utility>

#include "children/env_local.h"
#include "utf8_text.h"

extern char** environ;

namespace orvane {
namespace {

// A NUL inside a string would end it early once it is passed on as a C string, so such strings are
// refused rather than cut short.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The name part of an entry: everything before its first "=" (an entry without one names
// no variable and matches nothing).
std::optional<std::string_view> entry_name(std::string_view entry) {
  const auto equals = entry.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return entry.substr(0, equals);
}

}  // namespace

std::vector<std::string> shell_environment() {
  std::vector<std::string> entries;
  // The walk stops at the null entry that ends environ; a null environ gives an empty list.
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

ChildCommand::ChildCommand(std::filesystem::path program, std::vector<std::string> environment)
    : program_(std::move(program)), environment_(std::move(environment)) {}

void ChildCommand::add_arg(std::string arg) { args_.push_back(std::move(arg)); }

void ChildCommand::set_working_folder(std::filesystem::path folder) { working_folder_ = std::move(folder); }

void ChildCommand::set_env(std::string_view name, std::string_view value) {
  // A refused pair leaves the environment unchanged but marks the whole command unstartable for
  // good.
  if (name.empty() || name.find('=') != std::string_view::npos || has_nul(name) || has_nul(value)) {
    refused_pair_ = true;
    return;
  }
  bool matched = false;
  for (std::string& entry : environment_) {
    const auto present = entry_name(entry);
    if (!present || !equal_ignoring_case(*present, name)) continue;
    // Keeps the name in its first spelling plus the "=": "Path=/bin" set with PATH and "/x" has a
    // name of 4 characters, is cut to "Path=", and becomes "Path=/x".
    entry.resize(present->size() + 1);
    entry.append(value);
    // There is no break: duplicate entries of one name all receive the value.
    matched = true;
  }
  // A new entry is appended only when no existing one matched.
  if (!matched) environment_.push_back(std::string(name) + "=" + std::string(value));
}

bool ChildCommand::startable() const {
  if (refused_pair_ || has_nul(program_.native())) return false;
  if (working_folder_ && has_nul(working_folder_->native())) return false;
  return std::ranges::none_of(args_, [](const std::string& arg) { return has_nul(arg); });
}

ServerFiles server_files(const std::filesystem::path& extra) {
  const auto backend = extra / "backend";
  // Field order is backend, program, script, env_file; node lies in extra itself, not in backend.
  return {backend, extra / "node", backend / "server.js", backend / ".env.local"};
}

std::filesystem::path recorder_program(const std::filesystem::path& extra) { return extra / "tallyrec"; }

void apply_env_local(const std::filesystem::path& file, ChildCommand& command) {
  for (const EnvPair& pair : read_env_file(file)) command.set_env(pair.name, pair.value);
}

ChildCommand node_server_command(const std::filesystem::path& extra, std::vector<std::string> environment) {
  const ServerFiles files = server_files(extra);
  ChildCommand command(files.program, std::move(environment));
  command.add_arg("server.js");
  command.set_working_folder(files.backend);
  command.set_env("PORT", std::to_string(BACKEND_PORT));
  command.set_env("HOSTNAME", BACKEND_HOST);
  command.set_env("TALLYREC_EXE_PATH", recorder_program(extra).native());
  // Applied last, so every pair of the file overrides the values set above.
  apply_env_local(files.env_file, command);
  return command;
}

ChildCommand recorder_command(const std::filesystem::path& extra, std::vector<std::string> environment) {
  ChildCommand command(recorder_program(extra), std::move(environment));
  command.set_env("BACKEND_URL", std::string("http://") + BACKEND_HOST + ":" + std::to_string(BACKEND_PORT));
  return command;
}

}  // namespace orvane
