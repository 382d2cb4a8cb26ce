/*
 * Keeps one web view's side of the command channel: its labels, the page's objects and listeners,
 * a weakly tracked menu bar, and an outbox that post fills and take_messages empties.
 */
#include "framework/page/page_channel.h"

#include "framework/page/commands/page_menu.h"

namespace orvane::framework {

PageChannel::PageChannel(std::string window_label, WebKitWebView* view)
    : window_label_(std::move(window_label)), view_(view) {}

GtkWindow* PageChannel::window() const {
  // While the view is unparented or inside a container that is not toplevel, there is no window
  // and null is returned.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

PageChannel::~PageChannel() {
  // The weak pointer from set_menu_bar must be removed here, or destroying the bar later would
  // write into this freed object.
  if (menu_bar_) g_object_remove_weak_pointer(G_OBJECT(menu_bar_), reinterpret_cast<gpointer*>(&menu_bar_));
}

void PageChannel::page_committed(std::string uri) {
  page_uri_ = std::move(uri);
  // Unsent messages are dropped together with the old page's objects and listeners, so the new
  // page never receives them.
  resources_.clear();
  listeners_.clear();
  outbox_ = Json::array();
}

void PageChannel::set_menu_bar(GtkWidget* bar) {
  menu_bar_ = bar;
  // GTK resets menu_bar_ to null when the bar is destroyed, so menu_bar never hands out a
  // destroyed widget.
  g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&menu_bar_));
}

void PageChannel::set_bar_menu(std::shared_ptr<MenuNode> menu, PageChannel* owner) {
  bar_menu_ = std::move(menu);
  bar_owner_ = owner;
}

void PageChannel::post(Json message) {
  outbox_.push_back(std::move(message));
  webkit_web_view_evaluate_javascript(view_, "window.__orvane_wake && window.__orvane_wake();", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// The outbox is replaced with an empty array, so each message is handed over only once.
Json PageChannel::take_messages() { return std::exchange(outbox_, Json::array()); }

}  // namespace orvane::framework
