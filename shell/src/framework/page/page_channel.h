// One web view's end of the command channel: the window and web view it serves, the address of
// the page it shows (as last committed), the objects and event listeners of that page, and the
// messages waiting for the page to fetch them. A new page starts with none of the old one's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "framework/page/commands/arguments.h"
#include "framework/page/commands/resource_table.h"

namespace orvane::framework {

struct MenuNode;

struct Listener {
  int64_t id;          // the page's own handler number
  std::string event;   // "application:" + name for application-level events
};

class PageChannel {
 public:
  PageChannel(std::string window_label, WebKitWebView* view);
  ~PageChannel();
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  const std::string& window_label() const { return window_label_; }
  // The window's one web view carries the window's label.
  const std::string& webview_label() const { return window_label_; }
  // The window that holds the web view (null while it is in none).
  GtkWindow* window() const;
  WebKitWebView* view() const { return view_; }

  const std::string& page_uri() const { return page_uri_; }
  // A new page is shown: what the old one held is released.
  void page_committed(std::string uri);

  ResourceTable& resources() { return resources_; }
  std::vector<Listener>& listeners() { return listeners_; }

  // The window's menu bar (made when a page first sets one) and the page menu it shows.
  GtkWidget* menu_bar() const { return menu_bar_; }
  void set_menu_bar(GtkWidget* bar);
  const std::shared_ptr<MenuNode>& bar_menu() const { return bar_menu_; }
  PageChannel* bar_owner() const { return bar_owner_; }
  void set_bar_menu(std::shared_ptr<MenuNode> menu, PageChannel* owner);

  // Queues a message and tells the page to fetch the queue, which take_messages hands over.
  void post(Json message);
  Json take_messages();

 private:
  std::string window_label_;
  WebKitWebView* view_;
  std::string page_uri_;
  ResourceTable resources_;
  std::vector<Listener> listeners_;
  Json outbox_ = Json::array();
  GtkWidget* menu_bar_ = nullptr;
  std::shared_ptr<MenuNode> bar_menu_;
  PageChannel* bar_owner_ = nullptr;
};

}  // namespace orvane::framework
