#include "framework/toolkit/web_view.h"

#include <cstring>

namespace orvane::framework {
namespace {

constexpr double ZOOM_STEP = 0.1;

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", std::strlen("attachment")) == 0;
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer drops_handled) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    if (is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && drops_handled) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A file dropped on the view arrives as a navigation to its file: URI; the pages are
    // served over HTTP, so nothing else leads there.
    if (uri && g_str_has_prefix(uri, "file:")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean zoom_by_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  double level = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: level += ZOOM_STEP; break;
    case GDK_KEY_minus: case GDK_KEY_KP_Subtract: level -= ZOOM_STEP; break;
    case GDK_KEY_0: case GDK_KEY_KP_0: level = 1.0; break;
    default: return FALSE;
  }
  webkit_web_view_set_zoom_level(view, level > ZOOM_STEP ? level : ZOOM_STEP);
  return TRUE;
}

WebKitSettings* make_settings(const WindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  // The windows show the application's own pages (text and form controls), which gain nothing
  // from layers composited with OpenGL; where that OpenGL is rendered in software (no GPU, as
  // under Xvfb and in many virtual machines) compositing costs whole cores per frame, while
  // painting only what changed costs next to nothing on any machine.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

}  // namespace

WebKitWebView* make_web_view(const WindowConfig& config, WebKitWebContext* context, const WebViewHook& web_view_hook) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = make_settings(config);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  if (web_view_hook) web_view_hook(config.label, view);
  g_object_unref(content);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy),
                   GINT_TO_POINTER(config.drag_drop_enabled ? 1 : 0));
  if (config.zoom_hotkeys_enabled) g_signal_connect(view, "key-press-event", G_CALLBACK(zoom_by_key), nullptr);
  if (config.background_color) {
    const Rgba& c = *config.background_color;
    GdkRGBA colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &colour);
  }
  return view;
}

}  // namespace orvane::framework
