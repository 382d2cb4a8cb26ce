// Commands of the paths module: the named base folders (by the freedesktop conventions, through
// GLib) and lexical path helpers. Nothing here touches the file system but the look-up of the
// program's own folder.
#include <filesystem>

#include "framework/page/channel_hub.h"
#include "framework/page/commands/command_table.h"
#include "framework/toolkit/resource_dir.h"

namespace orvane::framework {
namespace {

namespace fs = std::filesystem;

// A folder name the page may pass as "directory", with the function that yields its path; an empty
// result means the folder is unknown on this system.
struct NamedFolder {
  std::string_view name;
  std::string (*resolve)(const AppInfo& app);
};

// GLib may return null, for instance for an unset user folder; that becomes an empty string, which
// resolve_directory reports as not known.
std::string text(const char* value) { return value ? value : ""; }

// One resolver per user folder, instantiated at compile time so that it fits the plain function
// pointer of NamedFolder.
template <GUserDirectory Directory>
std::string special(const AppInfo&) { return text(g_get_user_special_dir(Directory)); }

// Joins the base folder with the application's identifier; a base of "/home/u/.local/share" and an
// identifier "org.example.app" give "/home/u/.local/share/org.example.app".
std::string in_app_folder(const char* base, const AppInfo& app) { return (fs::path(base) / app.identifier).string(); }

// The folder of the running program; when it cannot be found, the empty string makes
// resolve_directory report it as unknown.
std::string resource_folder(const AppInfo&) {
  const Result<fs::path> folder = executable_folder();
  return folder ? folder->string() : "";
}

// Searched from the top by exact name. "data" and "local_data" give the same folder, as do
// "app_data" and "app_local_data"; "app_log" is "logs" under the application's state folder.
const NamedFolder FOLDERS[] = {
    {"home", [](const AppInfo&) { return text(g_get_home_dir()); }},
    {"data", [](const AppInfo&) { return text(g_get_user_data_dir()); }},
    {"local_data", [](const AppInfo&) { return text(g_get_user_data_dir()); }},
    {"config", [](const AppInfo&) { return text(g_get_user_config_dir()); }},
    {"cache", [](const AppInfo&) { return text(g_get_user_cache_dir()); }},
    {"state", [](const AppInfo&) { return text(g_get_user_state_dir()); }},
    {"runtime", [](const AppInfo&) { return text(g_get_user_runtime_dir()); }},
    {"temp", [](const AppInfo&) { return text(g_get_tmp_dir()); }},
    {"desktop", special<G_USER_DIRECTORY_DESKTOP>},
    {"document", special<G_USER_DIRECTORY_DOCUMENTS>},
    {"download", special<G_USER_DIRECTORY_DOWNLOAD>},
    {"music", special<G_USER_DIRECTORY_MUSIC>},
    {"picture", special<G_USER_DIRECTORY_PICTURES>},
    {"public", special<G_USER_DIRECTORY_PUBLIC_SHARE>},
    {"template", special<G_USER_DIRECTORY_TEMPLATES>},
    {"video", special<G_USER_DIRECTORY_VIDEOS>},
    {"app_data", [](const AppInfo& app) { return in_app_folder(g_get_user_data_dir(), app); }},
    {"app_local_data", [](const AppInfo& app) { return in_app_folder(g_get_user_data_dir(), app); }},
    {"app_config", [](const AppInfo& app) { return in_app_folder(g_get_user_config_dir(), app); }},
    {"app_cache", [](const AppInfo& app) { return in_app_folder(g_get_user_cache_dir(), app); }},
    {"app_log", [](const AppInfo& app) { return (fs::path(in_app_folder(g_get_user_state_dir(), app)) / "logs").string(); }},
    {"resource", resource_folder},
};

// The first entry whose name matches decides; an empty path gives "not known here", and no
// matching entry gives "unknown folder".
Result<Json> resolve_directory(PageCall& call, const Json& args) {
  auto name = string_argument(args, "directory");
  if (!name) return std::unexpected(name.error());
  for (const NamedFolder& folder : FOLDERS) {
    if (folder.name != *name) continue;
    std::string path = folder.resolve(call.hub.config().app);
    if (path.empty()) return std::unexpected(Error{"the folder " + *name + " is not known here"});
    return path;
  }
  return std::unexpected(Error{"unknown folder " + *name});
}

// Every element must be a string, or the whole call fails; an empty array gives no segments.
Result<std::vector<std::string>> segments(const Json& args) {
  const Json* paths = optional_argument(args, "paths");
  if (!paths || !paths->is_array()) return std::unexpected(Error{"argument paths must be an array of strings"});
  std::vector<std::string> out;
  for (const Json& segment : *paths) {
    if (!segment.is_string()) return std::unexpected(Error{"argument paths must be an array of strings"});
    out.push_back(segment.get<std::string>());
  }
  return out;
}

// The lexical normal form without a trailing separator (but "/" stays "/").
std::string normal(const fs::path& path) {
  // Example: "a/b/../c/" normalizes to "a/c/" and loses the trailing slash to become "a/c"; an
  // empty path ends as ".".
  std::string result = path.lexically_normal().string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result.empty() ? "." : result;
}

Result<Json> resolve(PageCall&, const Json& args) {
  auto parts = segments(args);
  if (!parts) return std::unexpected(parts.error());
  std::error_code error;
  // Starting from the working folder makes relative segments absolute; appending with /= lets an
  // absolute segment restart the path, so from "/w" the parts "a", "/b", "c" give "/b/c".
  fs::path path = fs::current_path(error);
  if (error) return std::unexpected(Error{"the working folder is unknown: " + error.message()});
  for (const std::string& part : *parts) path /= part;
  return normal(path);
}

Result<Json> join(PageCall&, const Json& args) {
  auto parts = segments(args);
  if (!parts) return std::unexpected(parts.error());
  fs::path path;
  // Plain concatenation with "/" keeps an absolute segment from restarting the path: "a" then "/b"
  // gives "a//b", normalized to "a/b"; an empty segment adds nothing.
  for (const std::string& part : *parts) path += (path.empty() || part.empty() ? "" : "/") + part;
  return normal(path);
}

// Reads the string argument "path" and hands it to `step`; a missing or non-string argument ends
// the call with that error.
template <class Step>
Result<Json> on_path(const Json& args, Step step) {
  auto path = string_argument(args, "path");
  if (!path) return std::unexpected(path.error());
  return step(fs::path(*path));
}

Result<Json> normalize(PageCall&, const Json& args) {
  return on_path(args, [](const fs::path& path) -> Result<Json> { return normal(path); });
}

Result<Json> dirname(PageCall&, const Json& args) {
  return on_path(args, [](const fs::path& path) -> Result<Json> {
    fs::path trimmed = fs::path(normal(path));
    // A bare root such as "/" has no relative part and is refused; "a" has an empty parent and
    // gives ".", and "/a/b/" gives "/a".
    if (!trimmed.has_relative_path()) return std::unexpected(Error{"the path has no folder part"});
    return normal(trimmed.parent_path().empty() ? "." : trimmed.parent_path());
  });
}

Result<Json> extname(PageCall&, const Json& args) {
  return on_path(args, [](const fs::path& path) -> Result<Json> {
    std::string extension = fs::path(normal(path)).extension().string();
    if (extension.empty()) return std::unexpected(Error{"the path has no extension"});
    // The extension includes its dot, which is dropped: "x.tar.gz" gives "gz"; a name like
    // ".bashrc" has no extension and is refused.
    return extension.substr(1);
  });
}

Result<Json> basename(PageCall&, const Json& args) {
  auto suffix = optional_argument(args, "ext");
  if (suffix && !suffix->is_string()) return std::unexpected(Error{"argument ext must be a string"});
  return on_path(args, [&](const fs::path& path) -> Result<Json> {
    std::string name = fs::path(normal(path)).filename().string();
    // After normalizing, "/" has an empty file name and "a/.." becomes ".", so both are refused.
    if (name.empty() || name == "." || name == "..") return std::unexpected(Error{"the path has no last component"});
    std::string cut = suffix ? suffix->get<std::string>() : "";
    // The suffix is cut only when the name is longer than it: "a.txt" with ".txt" gives "a", while
    // ".txt" itself stays whole.
    if (!cut.empty() && name.size() > cut.size() && name.ends_with(cut)) name.resize(name.size() - cut.size());
    return name;
  });
}

Result<Json> is_absolute(PageCall&, const Json& args) {
  // Tested on the path as given, without normalizing.
  return on_path(args, [](const fs::path& path) -> Result<Json> { return path.is_absolute(); });
}

// The names a page calls in this module, each paired with GRANTED and its handler.
constexpr CommandEntry COMMANDS[] = {
    {"resolve_directory", GRANTED, resolve_directory},
    {"resolve", GRANTED, resolve},
    {"normalize", GRANTED, normalize},
    {"join", GRANTED, join},
    {"dirname", GRANTED, dirname},
    {"extname", GRANTED, extname},
    {"basename", GRANTED, basename},
    {"is_absolute", GRANTED, is_absolute},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CommandEntry> path_commands() { return COMMANDS; }

}  // namespace orvane::framework
