/*
 * Gets a streaming token from a token file in the data folder when that file qualifies, and
 * otherwise from one HTTPS GET of the token endpoint using the API key from the environment.
 * read_fresh_token_file checks the file's owner, age, encoding and content. request_token sets up
 * a libcurl handle through set_request_options and passes the collected body to token_from_reply.
 * Failures come back in the error side of std::expected, as libcurl's text or an HTTP status
 * description.
 */
#include "stream_token.h"

#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unicode_text.h"
#include "data_folder.h"
#include "speech_host.h"

namespace tallyrec {
namespace {

constexpr const char* NO_TOKEN_MESSAGE = "Sem token local e sem ASSEMBLYAI_API_KEY";
constexpr const char* NO_TOKEN_FIELD_MESSAGE = "Resposta sem campo token";
constexpr long TOKEN_MAX_REDIRECTS = 5;

// A filesystem_error from data_folder_path means there is no file path, and obtain_stream_token
// goes straight to the API key.
std::optional<std::filesystem::path> token_file_path() {
  try {
    return data_folder_path() / "stream_token.txt";
  } catch (const std::filesystem::filesystem_error&) {
    return std::nullopt;
  }
}

// Converts stat's seconds and nanoseconds through the system clock into file_clock time, so the
// result compares directly with file_clock::now() in is_fresh.
std::filesystem::file_time_type last_write_time(const struct stat& status) {
  const auto since_epoch = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  const std::chrono::system_clock::time_point written(std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
  return std::chrono::file_clock::from_sys(written);
}

// A write time in the future counts as fresh. Otherwise the elapsed time is cut to whole seconds:
// a file written 539.9 s ago reads as 539 and is fresh, and one written 540 s ago is stale.
bool is_fresh(std::filesystem::file_time_type written, std::filesystem::file_time_type now) {
  if (written > now) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - written).count() <= TOKEN_MAX_AGE_SECS;
}

std::string token_url() {
  return "https://" + speech_host() + "/v3/token?expires_in_seconds=" + std::to_string(TOKEN_EXPIRES_IN_SECS);
}

// --- the HTTPS exchange ---

struct CurlDeleter {
  // The two overloads let one deleter type free both the easy handle and the header list.
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, CurlDeleter>;

// libcurl's write callback appends each piece to the std::string given as WRITEDATA. Returning a
// count other than size*count would make libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Trusts what OpenSSL's default verify paths hold, so SSL_CERT_FILE and SSL_CERT_DIR point
// the token request at the same roots as the streaming connection.
CURLcode use_default_verify_paths(CURL*, void* ssl_ctx, void*) {
  // Any result from OpenSSL other than 1 is reported as a bad CA file, which makes
  // curl_easy_perform fail.
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// "Name;" is libcurl's form for a header sent with an empty value ("Name:" would drop it).
std::string authorization_header(const std::string& api_key) {
  return api_key.empty() ? "authorization;" : "authorization: " + api_key;
}

// Builds "libcurl/" followed by the version of the libcurl library loaded at run time.
std::string user_agent() { return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version; }

void set_request_options(CURL* curl, const std::string& url, curl_slist* headers, std::string& body,
                         char* error_text) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // libcurl keeps only a pointer to this list, so request_token holds it in `headers` until the
  // transfer has ended.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl copies string options, so the temporary returned by user_agent() may be destroyed
  // after this call.
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent().c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, TOKEN_REQUEST_TIMEOUT_SECS);
  // Stops libcurl from using signals for its time-outs, which matters in a program running other
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, TOKEN_MAX_REDIRECTS);
  // Allows only https, both for the first request and for any redirect.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // an empty proxy also overrides *_proxy variables
  // Sets TLS 1.2 as the lowest version allowed.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, use_default_verify_paths);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // a status of 400 or above ends the transfer unread
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // The buffer must hold CURL_ERROR_SIZE bytes and must outlive the transfer.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
}

// The URL, ": status code " and the status, naming the first URL when redirects led there.
std::string status_description(CURL* curl, const std::string& url) {
  // With no redirect a 401 reads "<url>: status code 401". After one redirect, the last URL comes
  // first and the requested URL follows in parentheses.
  long status = 0;
  long redirects = 0;
  const char* last_url = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last_url);
  std::string text = std::string(last_url ? last_url : url.c_str()) + ": status code " + std::to_string(status);
  if (redirects > 0) text += " (redirected from " + url + ")";
  return text;
}

// Because of FAILONERROR, a status of 400 or above arrives as CURLE_HTTP_RETURNED_ERROR. Other
// failures use libcurl's detailed text, or the generic text for the code when the buffer stayed
// empty.
std::string failure_description(CURL* curl, CURLcode code, const std::string& url, const char* error_text) {
  if (code == CURLE_HTTP_RETURNED_ERROR) return status_description(curl, url);
  return *error_text ? error_text : curl_easy_strerror(code);
}

// --- the reply ---

// The parser's text without its "[json.exception.parse_error.101] " prefix.
std::string parse_error_text(const nlohmann::json::parse_error& error) {
  // Text that does not start with '[' or has no "] " is kept whole.
  std::string_view text = error.what();
  if (text.starts_with('[')) {
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::expected<std::string, std::string> token_from_reply(const std::string& body) {
  nlohmann::json reply;
  try {
    reply = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected("JSON do token: Failed to read JSON: " + parse_error_text(error));
  }
  // An array or bare-string reply, and a missing or non-string "token" field, all give the same
  // message. An empty token string is returned as it is.
  const auto token = reply.is_object() ? reply.find("token") : reply.end();
  if (token == reply.end() || !token->is_string()) return std::unexpected(std::string(NO_TOKEN_FIELD_MESSAGE));
  return token->get<std::string>();
}

}  // namespace

std::optional<std::string> read_fresh_token_file(const std::filesystem::path& path,
                                                 std::filesystem::file_time_type now) {
  const auto file = read_data_file(path);
  // The file must belong to the effective user, so a file written by another account is ignored.
  if (!file || file->status.st_uid != ::geteuid() || !is_fresh(last_write_time(file->status), now)) return std::nullopt;
  // Invalid UTF-8, or content that is only white space, gives nothing, and obtain_stream_token
  // moves on to the API key.
  if (!is_valid_utf8(file->bytes)) return std::nullopt;
  const std::string_view token = trim_white_space(file->bytes);
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

std::expected<std::string, std::string> request_token(const std::string& url, const std::string& api_key) {
  // The function-local static runs curl_global_init once, on the first call and safely across
  // threads. If it failed, every later request fails with the init error.
  static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
  CurlHandle curl(global_init == CURLE_OK ? curl_easy_init() : nullptr);
  if (!curl) return std::unexpected("Falha ao obter token: " + std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  HeaderList headers(curl_slist_append(nullptr, authorization_header(api_key).c_str()));
  std::string body;
  // Starts empty so failure_description can tell whether libcurl wrote a message.
  char error_text[CURL_ERROR_SIZE] = "";
  set_request_options(curl.get(), url, headers.get(), body, error_text);
  // Blocks until the transfer ends or TOKEN_REQUEST_TIMEOUT_SECS have passed.
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) return std::unexpected("Falha ao obter token: " + failure_description(curl.get(), code, url, error_text));
  return token_from_reply(body);
}

std::expected<std::string, std::string> obtain_stream_token() {
  if (const auto path = token_file_path()) {
    // The current time comes from the file clock, so is_fresh compares two times on the same
    // clock.
    if (auto token = read_fresh_token_file(*path, std::filesystem::file_time_type::clock::now())) return *token;
  }
  const char* api_key = std::getenv("ASSEMBLYAI_API_KEY");
  // Only an unset or non-UTF-8 key stops here. A key that is set but empty still reaches
  // request_token, which then sends the "authorization;" form.
  if (!api_key || !is_valid_utf8(api_key)) return std::unexpected(std::string(NO_TOKEN_MESSAGE));
  return request_token(token_url(), api_key);
}

}  // namespace tallyrec
