#include "framework/toolkit/navigation_gate.h"

#include <memory>
#include <string>
#include <utility>

#include "framework/toolkit/page_cache_sweep.h"

namespace orvane::framework {
namespace {

constexpr const char* REFUSAL_BASE_URI = "about:blank";

template <class T>
std::shared_ptr<T> hold(T* object) {
  return std::shared_ptr<T>(static_cast<T*>(g_object_ref(object)), g_object_unref);
}

// A weak hold on a web view: the refusal page is shown only while the view lives.
struct ViewRef {
  explicit ViewRef(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~ViewRef() { g_weak_ref_clear(&ref); }
  GWeakRef ref;
};

struct Refusal {
  std::shared_ptr<ViewRef> view;
  std::string page;
};

// Shown from the main loop, once the refused navigation has ended.
void show_refusal_page(std::shared_ptr<ViewRef> view, std::string page) {
  g_idle_add_once(
      [](gpointer data) {
        std::unique_ptr<Refusal> refusal(static_cast<Refusal*>(data));
        if (auto* alive = static_cast<WebKitWebView*>(g_weak_ref_get(&refusal->view->ref))) {
          webkit_web_view_load_html(alive, refusal->page.c_str(), REFUSAL_BASE_URI);
          g_object_unref(alive);
        }
      },
      new Refusal{std::move(view), std::move(page)});
}

struct Gate {
  NavigationGuard guard;
  std::shared_ptr<ViewRef> view;
};

void decide(const Gate& gate, WebKitPolicyDecision* decision, const std::string& uri, bool cleared) {
  // Without the clearing nothing may load: what an earlier run left could answer for any page.
  NavigationVerdict verdict = !cleared     ? NavigationVerdict{false, ""}
                              : gate.guard ? gate.guard(uri)
                                           : NavigationVerdict{};
  if (verdict.allowed) return webkit_policy_decision_use(decision);
  webkit_policy_decision_ignore(decision);
  show_refusal_page(gate.view, std::move(verdict.refusal_page));
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The refusal page itself, like any page of no origin, asks nobody for anything.
  if (!uri || g_strcmp0(uri, REFUSAL_BASE_URI) == 0) return FALSE;
  // The decision is kept until the sweep has ended; WebKit waits for it meanwhile.
  when_page_caches_swept(webkit_web_view_get_context(view),
                         [gate = *static_cast<std::shared_ptr<Gate>*>(data), held = hold(decision),
                          uri = std::string(uri)](bool cleared) { decide(*gate, held.get(), uri, cleared); });
  return TRUE;
}

}  // namespace

void gate_navigations(WebKitWebView* view, NavigationGuard guard) {
  auto* gate = new std::shared_ptr<Gate>(
      std::make_shared<Gate>(Gate{std::move(guard), std::make_shared<ViewRef>(view)}));
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), gate,
                        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Gate>*>(data); },
                        GConnectFlags{});
}

}  // namespace orvane::framework
