// The shell's page permission set as the installed page channel holds it: the capabilities of
// the shell's context resolved against the core catalogue.
#pragma once

#include "config.h"
#include "framework/page/acl/catalogue.h"
#include "framework/page/acl/resolve.h"

namespace orvane {

inline framework::Result<framework::ResolvedAcl> resolve_page_permissions() {
  auto context = app_context();
  if (!context) return std::unexpected(context.error());
  return framework::resolve_capabilities(framework::core_catalogue(), context->capabilities);
}

}  // namespace orvane
