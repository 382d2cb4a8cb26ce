/*
 * Connects each web view to the hub and answers its page's calls. install registers the script
 * message handler, injects the keyed channel script, creates the PageChannel and ties three signal
 * handlers to one heap Binding; on_destroy undoes all of that and frees the binding. answer checks
 * the key, parses the command name, runs the permission check against the page the script
 * reported, and only then dispatches to the command table. Each committed load records the new
 * address and drops the menus the replaced page built.
 */
#include "framework/page/channel_hub.h"

#include "framework/log.h"
#include "framework/page/acl/check.h"
#include "framework/page/channel_script.h"
#include "framework/page/commands/command_table.h"
#include "framework/page/commands/event_listeners.h"
#include "framework/page/commands/menu_render.h"
#include "framework/page/download_event.h"
#include "framework/toolkit/downloads.h"

namespace orvane::framework {

// The GObject signal handlers of one installed web view, all sharing one binding that lives
// until the web view is destroyed (and holds the content manager until then).
struct ChannelSignals {
  // Allocated in install and deleted only in on_destroy; page points into pages_, which forget
  // erases just before the delete.
  struct Binding {
    ChannelHub* hub;
    PageChannel* page;
    WebKitUserContentManager* manager;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    // Any failure of answer, a refused call included, goes back as the reply's error message,
    // which rejects the page's promise.
    Result<Json> answer = binding->hub->answer(*binding->page, to_json(value));
    if (!answer) {
      webkit_script_message_reply_return_error_message(reply, answer.error().text.c_str());
      return TRUE;
    }
    // The answer goes back as JSON text, which the channel script parses itself.
    std::string text = answer->dump(-1, ' ', false, Json::error_handler_t::replace);
    JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Only the committed event is acted on: the page's address is recorded and menus the previous
    // page built are dropped from every menu bar.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    auto* binding = static_cast<Binding*>(data);
    binding->page->page_committed(uri ? uri : "");
    binding->hub->drop_menus_of(binding->page);
  }

  static void on_destroy(GtkWidget* view, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    // Runs before forget, because the callback that install passed captures the page pointer that
    // forget frees.
    report_downloads_of(WEBKIT_WEB_VIEW(view), nullptr);
    // Disconnects the message handler and then releases the reference install took on the manager.
    g_signal_handlers_disconnect_by_data(binding->manager, binding);
    g_object_unref(binding->manager);
    g_signal_handlers_disconnect_by_data(view, binding);
    binding->hub->forget(binding->page);
    delete binding;
  }

  // A message that is not a JSON value (a function, a cycle) becomes null and fails the key check.
  static Json to_json(JSCValue* value) {
    char* text = jsc_value_to_json(value, 0);
    // Parsing with exceptions off returns a discarded value on bad text, which, like missing text,
    // ends up as null.
    Json parsed = text ? Json::parse(text, nullptr, false) : Json();
    g_free(text);
    return parsed.is_discarded() ? Json() : parsed;
  }
};

namespace {

// Compares without stopping at the first difference, so timing tells nothing about the key.
bool same_key(const std::string& given, const std::string& key) {
  // This early return does not hide the key's length; only the contents are compared in constant
  // time.
  if (given.size() != key.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

// The arguments come as JSON text; a call without them has none.
Result<Json> call_arguments(const Json& message) {
  const Json* text = optional_argument(message, "args");
  // A missing args field means an empty object, the same as the script's "{}" for undefined
  // arguments.
  if (!text) return Json::object();
  if (!text->is_string()) return std::unexpected(Error{"the arguments must come as JSON text"});
  Json args = Json::parse(text->get<std::string>(), nullptr, false);
  if (args.is_discarded()) return std::unexpected(Error{"the arguments are not JSON"});
  return args;
}

Result<CommandKey> command_key(const Json& message) {
  const Json* command = optional_argument(message, "command");
  // The name is split at the first dot: "window.set_title" gives module "window" and name
  // "set_title". A missing, non-string or dotless name is refused with the ACL text.
  std::string name = command && command->is_string() ? command->get<std::string>() : "";
  size_t dot = name.find('.');
  if (dot == std::string::npos) return std::unexpected(Error{refusal_text(name)});
  return CommandKey{name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

ChannelConfig channel_config(const Context& context, const ChannelKey& key, ResolvedAcl acl) {
  // Each key byte becomes two lower-case hex digits, high nibble first, so the 32-byte key gives a
  // 64-character string that the script embeds.
  static const char* DIGITS = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : key) {
    hex += DIGITS[byte >> 4];
    hex += DIGITS[byte & 15];
  }
  const Url& base = context.config.build.app_url;
  return {std::move(hex), std::move(acl), {base.scheme, base.host, base.port},
          {context.config.product_name, context.config.version, context.config.identifier}};
}

ChannelHub::ChannelHub(ChannelConfig config) : config_(std::move(config)) {}

void ChannelHub::install(std::string window_label, WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string handler(CHANNEL_HANDLER_NAME);
  // Only a second channel on the same web view could take the name; the layer makes one each.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr)) {
    fatal("the page command channel cannot be registered");
  }
  // Injected into the top frame only and run at document start, before any page script, so the
  // script can capture the built-ins it relies on first.
  WebKitUserScript* script = webkit_user_script_new(
      channel_script(config_.key).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  pages_.push_back(std::make_unique<PageChannel>(std::move(window_label), view));
  PageChannel* page = pages_.back().get();
  const char* uri = webkit_web_view_get_uri(view);
  // Records the view's current address now, since on_load_changed only updates it at the next
  // commit.
  page->page_committed(uri ? uri : "");
  report_downloads_of(view, [page](const DownloadOutcome& outcome) {
    deliver_event(*page, DOWNLOAD_EVENT, download_payload(outcome));
  });
  // The binding holds its own reference to the manager, which on_destroy releases.
  auto* binding = new ChannelSignals::Binding{this, page, WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))};
  // The signal detail limits this handler to messages sent to the channel's handler name.
  g_signal_connect(manager, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(ChannelSignals::on_message), binding);
  g_signal_connect(view, "load-changed", G_CALLBACK(ChannelSignals::on_load_changed), binding);
  g_signal_connect(view, "destroy", G_CALLBACK(ChannelSignals::on_destroy), binding);
}

Result<Json> ChannelHub::answer(PageChannel& page, const Json& message) {
  const Json* key = optional_argument(message, "key");
  // The key is checked first, so a call without the right key gets neither a command parse nor a
  // permission answer.
  if (!key || !key->is_string() || !same_key(key->get<std::string>(), config_.key)) {
    return std::unexpected(Error{"the call did not come through the application's channel"});
  }
  auto command = command_key(message);
  if (!command) return std::unexpected(command.error());

  // The origin the script saw when its page started must be the application's as well: a call
  // still on its way from a page that has just been replaced is judged by that page.
  const Json* origin = optional_argument(message, "origin");
  std::string reported = origin && origin->is_string() ? origin->get<std::string>() : "";
  // If the script reported a remote origin, that origin itself is checked as the page address, so
  // the call counts as remote even if the view has since committed a local page. If it reported a
  // local one, the view's current address decides.
  bool reported_local = page_kind(reported, config_.app_origin) == PageKind::Local;
  Caller caller{page.window_label(), page.webview_label(), reported_local ? page.page_uri() : reported};
  if (auto allowed = check_call(config_.acl, *command, caller, config_.app_origin); !allowed) {
    return std::unexpected(allowed.error());
  }

  // Fetch has already passed the check unconditionally and is served here without a table lookup
  // or arguments.
  if (*command == CHANNEL_FETCH_COMMAND) return page.take_messages();
  CommandHandler handler = find_command(*command);
  if (!handler) return std::unexpected(Error{"command " + full_name(*command) + " is not available"});
  auto args = call_arguments(message);
  if (!args) return std::unexpected(args.error());
  PageCall call{*this, page};
  // Any std::exception from a handler becomes the call's error, so none propagates out of the
  // signal callback.
  try {
    return handler(call, *args);
  } catch (const std::exception& error) {
    return std::unexpected(Error{"malformed arguments for " + full_name(*command) + ": " + error.what()});
  }
}

Result<PageChannel*> target_page(PageCall& call, const Json& args) {
  const Json* label = optional_argument(args, "label");
  // Without a label argument the target is the calling page itself.
  if (!label) return &call.page;
  if (!label->is_string()) return std::unexpected(Error{"argument label must be a string"});
  PageChannel* page = call.hub.find_page(label->get<std::string>());
  if (!page) return std::unexpected(Error{"no window or web view labelled " + label->get<std::string>()});
  return page;
}

PageChannel* ChannelHub::find_page(std::string_view label) const {
  for (const auto& page : pages_) {
    // The first page whose window label matches is returned.
    if (page->window_label() == label) return page.get();
  }
  return nullptr;
}

void ChannelHub::drop_menus_of(PageChannel* owner) {
  for (const auto& page : pages_) {
    // Every bar showing a menu owned by this page is cleared, then all bars are refreshed from
    // pages_.
    if (page->bar_owner() == owner) page->set_bar_menu(nullptr, nullptr);
  }
  refresh_menu_bars(pages_);
}

void ChannelHub::forget(PageChannel* page) {
  // Erasing destroys the PageChannel; the later drop_menus_of only compares the old pointer with
  // bar owners and never dereferences it.
  std::erase_if(pages_, [page](const std::unique_ptr<PageChannel>& held) { return held.get() == page; });
  drop_menus_of(page);
}

}  // namespace orvane::framework
