#include "framework/page/page.h"

#include <memory>

#include "framework/log.h"
#include "framework/page/acl/catalogue.h"
#include "framework/page/acl/resolve.h"
#include "framework/page/channel_hub.h"
#include "framework/page/channel_key.h"

namespace orvane::framework {

Result<void> install_page_channel(Builder& builder, const Context& context) {
  auto key = make_channel_key();
  if (!key) fatal(key.error().text);
  auto acl = resolve_capabilities(core_catalogue(), context.capabilities);
  if (!acl) return std::unexpected(acl.error());
  // The hook holds the hub; the core keeps the hook until its windows are gone, so the hub
  // outlives the web views it serves.
  auto hub = std::make_shared<ChannelHub>(channel_config(context, *key, std::move(*acl)));
  builder.on_web_view(
      [hub](const std::string& window_label, WebKitWebView* view) { hub->install(window_label, view); });
  return {};
}

}  // namespace orvane::framework
