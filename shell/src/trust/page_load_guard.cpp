/*
 * Judges each navigation a window attempts. A URI that does not parse, or that points to another
 * host or port, passes untouched. A URI at the interface's host and port passes only when the
 * kernel reports that its listener is owned by the shell's effective user. A refusal logs the
 * reason with the URI and returns an HTML note for the window to show.
 */
#include "trust/page_load_guard.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "framework/log.h"
#include "socket_address.h"
#include "trust/listener_owner.h"

namespace orvane {
namespace {

constexpr const char* NOTE_HEAD =
    "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
    "<body style=\"font-family:sans-serif;margin:3em;max-width:40em\"><h1>Interface não carregada</h1>";
constexpr const char* NOTE_TAIL = "</body></html>";

// The text goes between head and tail as markup, so callers pass ready HTML.
std::string note(const std::string& text) { return NOTE_HEAD + text + NOTE_TAIL; }

framework::NavigationVerdict refused(std::string_view uri, std::string_view reason, const std::string& text) {
  framework::log_error("[orvane] carregamento recusado, " + std::string(reason) + std::string(uri));
  // The verdict pairs false with the note page that replaces the refused load.
  return {false, note(text)};
}

bool is_interface_address(const framework::Url& url, const framework::Url& interface_url) {
  // Scheme and path are ignored, and hosts are compared as text, so a different spelling of the
  // same address does not count as the interface.
  return url.host == interface_url.host && url.port == interface_url.port;
}

}  // namespace

framework::NavigationVerdict page_load_verdict(std::string_view uri, const framework::Url& interface_url, uid_t user) {
  const framework::Result<framework::Url> url = framework::parse_url(uri);
  // A default verdict leaves the load to the web view.
  if (!url || !is_interface_address(*url, interface_url)) return {};
  const std::optional<SocketAddress> address = numeric_socket_address(url->host, url->port);
  // A non-numeric host or a failed lookup gives no owner, which the check below treats as a
  // refusal.
  const std::optional<uid_t> owner = address ? listener_owner_at(*address) : std::nullopt;
  // An optional compared with a value is equal only when an owner exists and matches `user`.
  if (owner == user) return {};
  const std::string where = url->host + ":" + std::to_string(url->port);
  // An owner that is another user gets the note about the other user's program; no owner at all
  // gets the note that the server is not running.
  if (owner) {
    return refused(uri, "o servidor e de outro usuario: ",
                   "<p>Um programa de outro usuário deste computador ocupa o endereço " + where +
                       ", onde o Orvane mostra a sua interface. Nada desse programa foi carregado.</p>"
                       "<p>Encerre esse programa (ou peça isso a quem administra o computador) e abra o Orvane de "
                       "novo.</p>");
  }
  return refused(uri, "nenhum servidor do usuario escuta em ",
                 "<p>O servidor da interface não está ativo no endereço " + where +
                     ".</p><p>Feche o Orvane e abra-o de novo.</p>");
}

framework::NavigationGuard page_load_guard(framework::Url interface_url) {
  // The effective user id is read once when the guard is made, and the guard keeps its own copy of
  // the interface URL.
  return [interface_url = std::move(interface_url), user = ::geteuid()](std::string_view uri) {
    return page_load_verdict(uri, interface_url, user);
  };
}

}  // namespace orvane
