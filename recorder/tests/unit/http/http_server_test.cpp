#include "http/http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace tallyrec {
namespace {

using namespace std::chrono_literals;

UniqueFd connect_to(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

void send_text(const UniqueFd& fd, const std::string& text) {
  ASSERT_EQ(::send(fd.get(), text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the peer sends until it ends the connection.
std::string read_to_end(const UniqueFd& fd) {
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) text.append(buffer, got);
  return text;
}

// The process's listening socket on `port`, found among its open descriptors.
int listening_fd(std::uint16_t port) {
  DIR* fds = ::opendir("/proc/self/fd");
  int found = -1;
  while (dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int listening = 0;
    socklen_t flag_size = sizeof listening;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port &&
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_size) == 0 && listening)
      found = fd;
  }
  ::closedir(fds);
  return found;
}

std::unique_ptr<HttpServer> open_server(const HttpServerLimits& limits = {}) {
  auto server = HttpServer::open("127.0.0.1", 0, limits);
  EXPECT_TRUE(server) << server.error();
  return server ? std::move(*server) : nullptr;
}

TEST(HttpServerTest, HandsRequestsOverAndWritesTheReplyBack) {
  auto server = open_server();
  ASSERT_TRUE(server);
  UniqueFd client = connect_to(server->port());
  send_text(client, "PUT /a?b HTTP/1.0\r\nX-One: 1\r\nx-one: 2\r\nContent-Length: 3\r\n\r\nabc");
  auto request = server->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "PUT");
  EXPECT_EQ(request->target, "/a?b");
  EXPECT_EQ(request->version, 10u);
  EXPECT_EQ(header_values(request->headers, "X-ONE"), (std::vector<std::string_view>{"1", "2"}));
  request->responder.send({201, {{"X-Reply", "yes"}}, "hello"});
  const std::string reply = read_to_end(client);
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 201 Created\r\nServer: tallyrec\r\nDate: ")) << reply;
  EXPECT_TRUE(reply.ends_with("GMT\r\nX-Reply: yes\r\nContent-Length: 5\r\n\r\nhello")) << reply;
}

TEST(HttpServerTest, AResponderDroppedUnansweredClosesItsConnection) {
  auto server = open_server();
  ASSERT_TRUE(server);
  UniqueFd client = connect_to(server->port());
  send_text(client, "GET / HTTP/1.1\r\n\r\n");
  server->next_request().reset();
  EXPECT_EQ(read_to_end(client), "");
}

TEST(HttpServerTest, EndsAfterTheQueuedRequestsOnceAcceptingFailsForGood) {
  auto server = open_server();
  ASSERT_TRUE(server);
  UniqueFd client = connect_to(server->port());
  send_text(client, "GET /queued HTTP/1.1\r\nConnection: close\r\n\r\n");
  auto first = server->next_request();
  ASSERT_TRUE(first);
  UniqueFd second_client = connect_to(server->port());
  send_text(second_client, "GET /second HTTP/1.1\r\n\r\n");

  // Shutting the listening socket down makes every further accept fail.
  std::this_thread::sleep_for(200ms);  // the second request reaches the queue first
  const int listener = listening_fd(server->port());
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::shutdown(listener, SHUT_RDWR), 0);

  auto rest = std::async(std::launch::async, [&server] {
    std::vector<std::string> targets;
    while (auto request = server->next_request()) targets.push_back(request->target);
    return targets;
  });
  ASSERT_EQ(rest.wait_for(5s), std::future_status::ready) << "next_request did not report the end";
  EXPECT_EQ(rest.get(), std::vector<std::string>{"/second"});
  first->responder.send({200, {}, "late"});
  EXPECT_TRUE(read_to_end(client).ends_with("\r\n\r\nlate")) << "open connections are still answered";
}

bool has_data(const UniqueFd& fd) {
  char byte;
  return ::recv(fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

TEST(HttpServerTest, TransferTimeoutEndsSilentClientsButNotTheProgramsAnswer) {
  HttpServerLimits limits;
  // The limit is long enough that a busy machine's scheduling pause between two pieces stays
  // under it, and the client's pace below still makes the whole body outlast it.
  limits.transfer_timeout = 2s;
  auto server = open_server(limits);
  ASSERT_TRUE(server);
  // Measured from before the connections exist: their time-outs cannot have begun earlier.
  const auto started = std::chrono::steady_clock::now();
  UniqueFd idle = connect_to(server->port());
  UniqueFd partial = connect_to(server->port());
  send_text(partial, "GET / HTTP/1.1\r\nHost: x");
  UniqueFd slow_answer = connect_to(server->port());
  send_text(slow_answer, "GET /slow HTTP/1.1\r\n\r\n");
  auto request = server->next_request();
  ASSERT_TRUE(request);

  EXPECT_EQ(read_to_end(idle), "");
  EXPECT_EQ(read_to_end(partial), "");
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 250ms);
  EXPECT_LT(waited, 3s);

  std::this_thread::sleep_for(400ms);  // the program takes longer than the limit to answer
  request->responder.send({200, {}, "late"});
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(has_data(slow_answer)) << "the answer went out";
  EXPECT_TRUE(read_to_end(slow_answer).ends_with("\r\n\r\nlate")) << "then the kept-alive connection timed out";
}

TEST(HttpServerTest, AcceptsNoMoreThanTheConnectionLimitAtOnce) {
  HttpServerLimits limits;
  limits.max_connections = 2;
  auto server = open_server(limits);
  ASSERT_TRUE(server);
  auto first = std::make_unique<UniqueFd>(connect_to(server->port()));
  UniqueFd second = connect_to(server->port());
  UniqueFd third = connect_to(server->port());  // completes in the backlog, not accepted yet
  send_text(third, "GET /third HTTP/1.1\r\n\r\n");
  send_text(second, "GET /second HTTP/1.1\r\n\r\n");
  auto request = server->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, "/second");
  request->responder.send({200, {}, ""});

  first.reset();  // a place comes free
  auto later = server->next_request();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->target, "/third");
}

// A server for one user turns every other user's connection away the moment it is accepted:
// the refusal, then the end of the connection, whether or not a request came, so that no such
// connection holds one of the few slots or waits for its request. The user is served as ever.
TEST(HttpServerTest, ServesItsUserAloneAndTurnsOthersAwayAtOnce) {
  HttpServerLimits limits;
  limits.max_connections = 1;
  auto opened = HttpServer::open("127.0.0.1", 0, limits, HttpAdmission{::geteuid(), {403, {{"X-Refused", "1"}}, "no"}});
  ASSERT_TRUE(opened) << opened.error();
  auto& server = *opened;
  if (::geteuid() != 0) GTEST_SKIP() << "another user's client needs root";

  const uid_t nobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {  // clients of another user: one silent, one that asks at once
    if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0) ::_exit(2);
    UniqueFd silent = connect_to(server->port());
    UniqueFd asking = connect_to(server->port());
    const char text[] = "GET /other HTTP/1.1\r\n\r\n";
    ::send(asking.get(), text, sizeof text - 1, MSG_NOSIGNAL);
    for (const UniqueFd* client : {&silent, &asking}) {
      const std::string reply = read_to_end(*client);  // gives up after 5 s
      if (!reply.starts_with("HTTP/1.1 403 Forbidden\r\n") || reply.find("\r\nX-Refused: 1\r\n") == std::string::npos ||
          reply.find("\r\nConnection: close\r\n") == std::string::npos || !reply.ends_with("\r\n\r\nno"))
        ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0) << "another user's connection was not turned away at once";

  UniqueFd own = connect_to(server->port());
  send_text(own, "GET /own HTTP/1.1\r\n\r\n");
  auto request = server->next_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, "/own") << "the only slot is still free";
}

// An unlinked temporary file holding `content`.
UniqueFd temporary_file(const std::string& content) {
  std::FILE* file = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), file);
  std::fflush(file);
  UniqueFd fd(::dup(::fileno(file)));
  std::fclose(file);
  return fd;
}

// The body of a chunked reply as the client gets it; nothing when the last chunk never came.
std::optional<std::string> unchunk(std::string_view body) {
  std::string content;
  for (;;) {
    const std::size_t line_end = body.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::size_t size = std::stoul(std::string(body.substr(0, line_end)), nullptr, 16);
    body.remove_prefix(line_end + 2);
    if (size == 0) return content;
    if (body.size() < size + 2) return std::nullopt;
    content.append(body.substr(0, size));
    body.remove_prefix(size + 2);
  }
}

std::string body_of(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST(HttpServerTest, AFileBodyGoesOutInPiecesToAClientThatTakesLongerThanTheTimeLimit) {
  HttpServerLimits limits;
  // The limit is long enough that a busy machine's scheduling pause between two pieces stays
  // under it, and the client's pace below still makes the whole body outlast it.
  limits.transfer_timeout = 2s;
  auto server = open_server(limits);
  ASSERT_TRUE(server);
  std::string content(8 * 1024 * 1024 + 123, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 / 3);

  UniqueFd client = connect_to(server->port());
  send_text(client, "GET /file HTTP/1.1\r\n\r\n");
  auto request = server->next_request();
  ASSERT_TRUE(request);
  request->responder.send({200, {}, {}, HttpFileBody{temporary_file(content), content.size()}});
  std::string reply;
  char buffer[64 * 1024];
  const auto started = std::chrono::steady_clock::now();
  while (!reply.ends_with("\r\n0\r\n\r\n")) {
    const ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0) << "the reply was cut after " << reply.size() << " bytes";
    reply.append(buffer, got);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(std::chrono::steady_clock::now() - started, limits.transfer_timeout);
  EXPECT_NE(reply.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_EQ(unchunk(body_of(reply)), content);
}

TEST(HttpServerTest, AFileBodyIsFramedByItsAnnouncedLengthAndCutWhenTheFileIsShorter) {
  auto server = open_server();
  ASSERT_TRUE(server);
  const std::string content(100000, 'w');
  const struct {
    const char* request;
    std::uint64_t announced;
    bool complete;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", content.size(), true},
      {"GET / HTTP/1.0\r\n\r\n", 5000, true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", content.size(), true},
      {"GET / HTTP/1.0\r\n\r\n", content.size() + 1, false},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", content.size() + 70000, false},
  };
  for (const auto& c : cases) {
    UniqueFd client = connect_to(server->port());
    send_text(client, c.request);
    auto request = server->next_request();
    ASSERT_TRUE(request);
    request->responder.send({200, {}, {}, HttpFileBody{temporary_file(content), c.announced}});
    const std::string reply = read_to_end(client);
    const std::string body = body_of(reply);
    const std::string sent = content.substr(0, c.announced);
    if (request->version == 10) {  // what the file had goes out; the client sees it is short
      EXPECT_NE(reply.find("Content-Length: " + std::to_string(c.announced)), std::string::npos);
      EXPECT_EQ(body, sent) << c.request << c.announced;
      EXPECT_EQ(body.size() == c.announced, c.complete) << c.request << c.announced;
    } else {  // no last chunk after a short file
      EXPECT_EQ(unchunk(body), c.complete ? std::optional(sent) : std::nullopt) << c.request << c.announced;
    }
  }
}

TEST(HttpServerTest, ATakenPortIsReportedWithItsDiagnostic) {
  auto server = open_server();
  ASSERT_TRUE(server);
  auto second = HttpServer::open("127.0.0.1", server->port());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Address already in use");
}

}  // namespace
}  // namespace tallyrec
