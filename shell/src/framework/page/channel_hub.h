// The page-to-application command channel. Each window's web view gets the channel script in
// its top frame and a message handler that answers every call: a call must carry the run's
// channel key (only the script knows it), then pass the permission check for the calling window
// and the page it shows, and only then is the command carried out. The channel also tells each
// page how the downloads it started ended (download_event.h). Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/context.h"
#include "framework/page/acl/origin.h"
#include "framework/page/acl/resolve.h"
#include "framework/page/channel_key.h"
#include "framework/page/page_channel.h"

namespace orvane::framework {

// What the application commands tell a page about the program.
struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

struct ChannelConfig {
  std::string key;     // the run's random channel key, in hexadecimal digits
  ResolvedAcl acl;
  Origin app_origin;   // the origin of the application's base address
  AppInfo app;
};

// The channel's settings from the application context, the run's key and the permission set
// resolved from the context's capabilities.
ChannelConfig channel_config(const Context& context, const ChannelKey& key, ResolvedAcl acl);

class ChannelHub {
 public:
  explicit ChannelHub(ChannelConfig config);
  ChannelHub(const ChannelHub&) = delete;
  ChannelHub& operator=(const ChannelHub&) = delete;

  // Puts the channel into the web view of the window `window_label` before its first load.
  void install(std::string window_label, WebKitWebView* view);

  const ChannelConfig& config() const { return config_; }
  const std::vector<std::unique_ptr<PageChannel>>& pages() const { return pages_; }
  // The channel of the window (or its web view) labelled `label`, or null.
  PageChannel* find_page(std::string_view label) const;

  // Answers one message of a page: {key, origin, command, args} with the arguments as JSON text.
  // The result, or the error text the page's promise rejects with.
  Result<Json> answer(PageChannel& page, const Json& message);

 private:
  friend struct ChannelSignals;
  void forget(PageChannel* page);
  // Menus a page built leave every menu bar when that page is gone.
  void drop_menus_of(PageChannel* owner);

  ChannelConfig config_;
  std::vector<std::unique_ptr<PageChannel>> pages_;
};

// A page's call as its handler sees it: the hub and the calling page.
struct PageCall {
  ChannelHub& hub;
  PageChannel& page;
};

// The page named by the argument "label" (a window's or web view's), or the calling page.
Result<PageChannel*> target_page(PageCall& call, const Json& args);

}  // namespace orvane::framework
