#include "framework/page/channel_script.h"

namespace orvane::framework {
namespace {

// Pages reach the application through window.orvane:
//   invoke(command, args) -> Promise of the result (rejected with the error text, a string)
//   listen(event, handler), listenApplication(event, handler) -> Promise of the listener id
//   unlisten(id)
// Every built-in the script calls is captured before any page script runs, and its own tables
// have no prototype, so a page that replaces a built-in later sees neither the key nor the
// channel's messages go by. A call travels as strings only (its arguments as JSON text) and its
// answer comes back as JSON text: no page-visible conversion or promise resolution touches the
// channel's own values (the answer's promise carries its own constructor, so even the lookup
// that attaching a reaction makes finds nothing of the page's), and a call whose arguments
// cannot be sent is answered at once.
constexpr std::string_view SCRIPT_HEAD = R"JS((() => {
  const handlerObject = window.webkit.messageHandlers.orvane;
  const post = handlerObject.postMessage;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const NativePromise = Promise;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const toText = String;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const consoleObject = console;
  const logError = console.error;
  const origin = window.location.origin;
  const listeners = Object.create(null);
  const ownConstructor = {__proto__: null, value: Promise};
  let nextListener = 1;
  const key = ")JS";

constexpr std::string_view SCRIPT_TAIL = R"JS(";
  const errorText = (error) =>
    toText(error !== null && typeof error === "object" && error.message !== undefined ? error.message : error);
  const sendable = (name, value) => {
    const kind = typeof value;
    if (kind === "function" || kind === "symbol") throw "it holds a " + kind;
    return value;
  };
  const argumentText = (args) => {
    if (args === undefined) return "{}";
    const text = stringify(args, sendable);
    if (typeof text !== "string") throw "nothing to send";
    return text;
  };
  // Posts one call and hands its answer to done (the parsed value) or failed (the error text).
  const send = (command, args, done, failed) => {
    try {
      const message = {key, origin, command: toText(command), args: argumentText(args)};
      const reply = apply(post, handlerObject, [message]);
      defineProperty(reply, "constructor", ownConstructor);
      apply(then, reply, [(answer) => {
        let value;
        try { value = parse(answer); } catch (error) { failed(errorText(error)); return; }
        done(value);
      }, (error) => failed(errorText(error))]);
    } catch (error) {
      failed("the call cannot be sent: " + errorText(error));
    }
  };
  const invoke = (command, args) => new NativePromise((resolve, reject) => send(command, args, resolve, reject));
  const subscribe = (command, removal, event, handler) => new NativePromise((resolve, reject) => {
    if (typeof handler !== "function") {
      reject("the handler is not a function");
      return;
    }
    const id = nextListener++;
    listeners[id] = {handler, removal};
    send(command, {__proto__: null, event, handler: id}, () => resolve(id), (error) => {
      delete listeners[id];
      reject(error);
    });
  });
  const listen = (event, handler) => subscribe("events.listen", "events.unlisten", event, handler);
  const listenApplication = (event, handler) =>
    subscribe("application.register_listener", "application.remove_listener", event, handler);
  const unlisten = (id) => new NativePromise((resolve, reject) => {
    const listener = typeof id === "number" ? listeners[id] : undefined;
    if (listener === undefined) {
      resolve(null);
      return;
    }
    delete listeners[id];
    send(listener.removal, {__proto__: null, handler: id}, resolve, reject);
  });
  const deliver = (messages) => {
    for (let i = 0; i < messages.length; i++) {
      const message = messages[i];
      const listener = listeners[message.handler];
      if (listener === undefined) continue;
      try {
        listener.handler({event: message.event, payload: message.payload});
      } catch (error) {
        apply(logError, consoleObject, [error]);
      }
    }
  };
  const wake = () => send("channel.fetch", undefined, deliver, () => {});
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
