#include "framework/command_channel_script.h"

namespace orvane::framework {
namespace {

// Pages reach the application through window.orvane:
//   invoke(command, args) -> Promise of the result (rejected with the error text)
//   listen(event, handler), listenApplication(event, handler) -> Promise of the listener id
//   unlisten(id)
// Everything the script relies on is captured before any page script runs, so a page that
// replaces a built-in later cannot watch the key go by.
constexpr std::string_view SCRIPT_HEAD = R"JS((() => {
  const handlerObject = window.webkit.messageHandlers.orvane;
  const post = handlerObject.postMessage;
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const origin = window.location.origin;
  const listeners = new Map();
  let nextListener = 1;
  const key = ")JS";

constexpr std::string_view SCRIPT_TAIL = R"JS(";
  const send = (command, args) =>
    apply(post, handlerObject, [{key, origin, command: String(command), args: args === undefined ? {} : args}]);
  const invoke = (command, args) => send(command, args);
  const subscribe = (command, removal, event, handler) => {
    if (typeof handler !== "function") return Promise.reject("the handler is not a function");
    const id = nextListener++;
    listeners.set(id, {handler, removal});
    return send(command, {event, handler: id}).then(() => id, (error) => {
      listeners.delete(id);
      throw error;
    });
  };
  const listen = (event, handler) => subscribe("events.listen", "events.unlisten", event, handler);
  const listenApplication = (event, handler) =>
    subscribe("application.register_listener", "application.remove_listener", event, handler);
  const unlisten = (id) => {
    const listener = listeners.get(id);
    if (!listener) return Promise.resolve(null);
    listeners.delete(id);
    return send(listener.removal, {handler: id});
  };
  const wake = () => {
    send("channel.fetch", {}).then((messages) => {
      for (const message of messages) {
        const listener = listeners.get(message.handler);
        if (listener) {
          try { listener.handler({event: message.event, payload: message.payload}); } catch (e) { console.error(e); }
        }
      }
    });
  };
  defineProperty(window, "orvane", {value: freeze({invoke, listen, listenApplication, unlisten}), enumerable: false});
  defineProperty(window, "__orvane_wake", {value: wake, enumerable: false});
})();
)JS";

}  // namespace

std::string channel_script(std::string_view key) {
  std::string script(SCRIPT_HEAD);
  script += key;
  script += SCRIPT_TAIL;
  return script;
}

}  // namespace orvane::framework
