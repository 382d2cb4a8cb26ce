/*
 * Decides each page call against the resolved allow and deny maps: a command passes only if some
 * allow grant matches the caller and no deny grant does. A grant matches when its page kind equals
 * the caller's and either a window pattern matches the window label or a web-view pattern matches
 * the web-view label.
 */
#include "framework/page/acl/check.h"

#include <algorithm>
#include <map>
#include <vector>

#include "framework/page/acl/glob.h"

namespace orvane::framework {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const std::string& pattern) { return glob_matches(pattern, label); });
}

bool has_matching_grant(const std::map<CommandKey, std::vector<Grant>>& grants, const CommandKey& command,
                        const Caller& caller, PageKind page) {
  auto found = grants.find(command);
  // A command absent from a map has no grants, so a missing allow entry refuses the call and a
  // missing deny entry refuses nothing.
  if (found == grants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const Grant& grant) {
    return grant.pages == page &&
           (any_matches(grant.windows, caller.window_label) || any_matches(grant.webviews, caller.webview_label));
  });
}

}  // namespace

std::string refusal_text(std::string_view full_name) {
  return "Command " + std::string(full_name) + " not allowed by ACL";
}

Result<void> check_call(const ResolvedAcl& acl, const CommandKey& command, const Caller& caller,
                        const Origin& app_origin) {
  // The fetch command skips both maps, so even a deny grant cannot block it.
  if (command == CHANNEL_FETCH_COMMAND) return {};
  PageKind page = page_kind(caller.page_uri, app_origin);
  if (has_matching_grant(acl.allowed, command, caller, page) &&
      !has_matching_grant(acl.denied, command, caller, page)) {
    return {};
  }
  return std::unexpected(Error{refusal_text(full_name(command))});
}

}  // namespace orvane::framework
