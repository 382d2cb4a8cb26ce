/*
 * Builds the single capability for the window "main" and local pages, then resolves it against the
 * core catalogue; any resolution error goes back to the caller.
 */
#include "permissions.h"

#include "app_context.h"
#include "framework/acl_catalogue.h"

namespace orvane {

framework::Capability page_capability() {
  return {
      .identifier = "main-window",
      .description = "Pages of the main window: the default set of every core module",
      .windows = {MAIN_WINDOW_LABEL},
      .webviews = {},
      .pages = framework::PageKind::Local,
      .permissions = {framework::permission_reference(framework::CORE_NAMESPACE, "default")},
  };
}

framework::Result<framework::ResolvedAcl> resolve_page_permissions() {
  const framework::Capability capability = page_capability();
  // The span covers only the one capability.
  return framework::resolve_capabilities(framework::core_catalogue(), {&capability, 1});
}

}  // namespace orvane
