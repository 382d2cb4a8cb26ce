#include "framework/commands/page_channel.h"

namespace orvane::framework {

PageChannel::PageChannel(std::string window_label, GtkWindow* window, WebKitWebView* view)
    : window_label_(std::move(window_label)), window_(window), view_(view) {}

// Everything tied to the old page is dropped, so a new page never receives the old page's objects,
// listeners or queued messages.
void PageChannel::page_committed(std::string uri) {
  page_uri_ = std::move(uri);
  resources_.clear();
  listeners_.clear();
  outbox_ = Json::array();
}

void PageChannel::post(Json message) {
  outbox_.push_back(std::move(message));
  // The guard keeps a page without the channel script from throwing. Each post asks for a fetch,
  // so a later fetch may find the queue already emptied.
  webkit_web_view_evaluate_javascript(view_, "window.__orvane_wake && window.__orvane_wake();", -1, nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Leaves an empty array behind, so each message is handed over only once.
Json PageChannel::take_messages() { return std::exchange(outbox_, Json::array()); }

}  // namespace orvane::framework
