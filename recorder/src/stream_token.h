// The streaming token for one recording: from "stream_token.txt" in the data folder while
// another program keeps a fresh one there, otherwise from the speech service's token endpoint
// with ASSEMBLYAI_API_KEY. Blocks the caller for at most the request's 10 s time-out.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tallyrec {

inline constexpr long TOKEN_MAX_AGE_SECS = 539;
inline constexpr long TOKEN_EXPIRES_IN_SECS = 600;
inline constexpr long TOKEN_REQUEST_TIMEOUT_SECS = 10;

// The token, or one of the error messages that POST /start reports.
std::expected<std::string, std::string> obtain_stream_token();

// The trimmed token of the file at `path` when it is a regular file of the user's own (not a
// link, whose target could lie anywhere and be kept fresh by someone else), fresh at `now`,
// readable UTF-8 and not empty after trimming; nothing otherwise.
std::optional<std::string> read_fresh_token_file(const std::filesystem::path& path,
                                                 std::filesystem::file_time_type now);

// One GET of the token endpoint at `url` with `api_key` in the "authorization" header.
std::expected<std::string, std::string> request_token(const std::string& url, const std::string& api_key);

}  // namespace tallyrec
