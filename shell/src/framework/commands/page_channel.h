// One web view's end of the command channel: the window and web view it serves, the address of
// the page it shows (as last committed), the objects and event listeners of that page, and the
// messages waiting for the page to fetch them. A new page starts with none of the old one's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/commands/arguments.h"
#include "framework/commands/resource_table.h"

namespace orvane::framework {

struct Listener {
  int64_t id;          // the page's own handler number
  std::string event;   // "application:" + name for application-level events
};

class PageChannel {
 public:
  PageChannel(std::string window_label, GtkWindow* window, WebKitWebView* view);

  const std::string& window_label() const { return window_label_; }
  // The window's one web view carries the window's label.
  const std::string& webview_label() const { return window_label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  const std::string& page_uri() const { return page_uri_; }
  // A new page is shown: what the old one held is released.
  void page_committed(std::string uri);

  ResourceTable& resources() { return resources_; }
  std::vector<Listener>& listeners() { return listeners_; }

  // Queues a message and tells the page to fetch the queue, which take_messages hands over.
  void post(Json message);
  Json take_messages();

 private:
  std::string window_label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::string page_uri_;
  ResourceTable resources_;
  std::vector<Listener> listeners_;
  Json outbox_ = Json::array();
};

}  // namespace orvane::framework
