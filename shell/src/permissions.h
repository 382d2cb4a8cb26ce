// The permission set of the program's pages: one capability, for the window "main" and local
// pages only, granting the default set of every core module of the framework. Every command it
// does not grant is refused to every page.
#pragma once

#include "framework/acl_resolve.h"

namespace orvane {

framework::Capability page_capability();

// The capability resolved against the framework's core catalogue.
framework::Result<framework::ResolvedAcl> resolve_page_permissions();

}  // namespace orvane
