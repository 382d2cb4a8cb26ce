/*
 * Tests the readiness probe: split_http_url, which turns an http URL into the authority, path,
 * host and port that wait_for_server takes, and wait_for_server itself. Each wait_for_server case
 * runs against a ScriptedServer whose scripted replies, closes, resets or silences decide each
 * attempt's outcome. Most cases use the SHORT timing, so a probe that never gets ready ends
 * quickly; one uses the default timing to measure the real pause. The last test forks a listener
 * owned by another user and needs root.
 */
#include "probe/readiness_probe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "scripted_server.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Short enough that a test that waits out the deadline takes a moment; long enough for several
// attempts against a loopback server.
constexpr ProbeTiming SHORT{milliseconds(400), milliseconds(20), milliseconds(300)};

HttpUrlParts local_app(std::uint16_t port, std::string host = "127.0.0.1") {
  const std::string authority = host + ":" + std::to_string(port);
  return {authority, "/app", host, port};
}

// The exact bytes the probe must send: a GET of the path over HTTP/1.1, with the authority as Host
// and a closing connection. Requests are compared whole, so any extra header would fail.
std::string expected_request(const HttpUrlParts& parts) {
  return "GET " + parts.path + " HTTP/1.1\r\nHost: " + parts.authority + "\r\nConnection: close\r\n\r\n";
}

TEST(SplitHttpUrl, TakesTheUrlApart) {
  struct Case {
    const char* url;
    HttpUrlParts parts;
  };
  // The authority runs up to the first '/', and the host is what precedes its last ':'. The port
  // is read only from digits, with one leading '+' allowed and leading zeros ignored, up to 65535;
  // otherwise it is 80. So ':0081' gives 81 and ':+8080' gives 8080, while ':65536', ':-1', ':++1'
  // and ': 81' give 80. '[::1]' with no port splits at its last colon into host '[:'. A missing
  // path becomes '/', and a '?' before any '/' stays in the authority.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:3847/app", {"127.0.0.1:3847", "/app", "127.0.0.1", 3847}},
      {"http://127.0.0.1:3847", {"127.0.0.1:3847", "/", "127.0.0.1", 3847}},
      {"http://example.test/a/b?q=1#top", {"example.test", "/a/b?q=1#top", "example.test", 80}},
      {"http://host:abc/x", {"host:abc", "/x", "host", 80}},
      {"http://host:/x", {"host:", "/x", "host", 80}},
      {"http://host:+8080/x", {"host:+8080", "/x", "host", 8080}},
      {"http://host:+/x", {"host:+", "/x", "host", 80}},
      {"http://host:-/x", {"host:-", "/x", "host", 80}},
      {"http://host:-1/x", {"host:-1", "/x", "host", 80}},
      {"http://host:++1/x", {"host:++1", "/x", "host", 80}},
      {"http://host: 81/x", {"host: 81", "/x", "host", 80}},
      {"http://host:0081/x", {"host:0081", "/x", "host", 81}},
      {"http://host:0/x", {"host:0", "/x", "host", 0}},
      {"http://host:65535/x", {"host:65535", "/x", "host", 65535}},
      {"http://host:65536/x", {"host:65536", "/x", "host", 80}},
      {"http://a:b:81/x", {"a:b:81", "/x", "a:b", 81}},
      {"http://[::1]:3847/app", {"[::1]:3847", "/app", "[::1]", 3847}},
      {"http://[::1]/app", {"[::1]", "/app", "[:", 80}},
      {"http://h?q=1", {"h?q=1", "/", "h?q=1", 80}},
      {"http://", {"", "/", "", 80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_http_url(c.url), c.parts) << c.url;
  }
}

TEST(SplitHttpUrl, RefusesAnythingButLowerCaseHttp) {
  for (const char* url : {"HTTP://127.0.0.1:3847/app", "Http://h/", "https://127.0.0.1:3847/app", "http:/h/",
                          " http://h/", ""}) {
    EXPECT_EQ(split_http_url(url), std::nullopt) << url;
  }
}

// Each reply is the server's whole answer to the first request.
TEST(WaitForServer, AnyTwoOrThreeHundredStatusOfHttp10Or11IsReady) {
  // The status line's start is enough: 'HTTP/1.0 ' or 'HTTP/1.1 ' followed by a 2 or a 3. So '399'
  // with nothing after it, a bare '2', and a '2' followed by bytes that are not UTF-8 all count as
  // ready.
  for (const char* reply : {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 204 No Content\r\n\r\n",
                            "HTTP/1.1 302 Found\r\nLocation: /app/\r\n\r\n", "HTTP/1.1 304 Not Modified\r\n\r\n",
                            "HTTP/1.0 399", "HTTP/1.1 2", "HTTP/1.1 2\xFF\xFE"}) {
    ScriptedServer server({ServerStep::reply(reply)});
    ASSERT_TRUE(server.listening());
    const HttpUrlParts parts = local_app(server.port());
    EXPECT_EQ(wait_for_server(parts, SHORT), Readiness::Ready) << reply;
    // One connection and one exact request show the probe stops at the first ready reply instead
    // of probing again.
    EXPECT_EQ(server.connections(), 1) << reply;
    EXPECT_EQ(server.requests(), std::vector<std::string>{expected_request(parts)}) << reply;
  }
}

TEST(WaitForServer, OtherRepliesAreRetriedUntilTheDeadline) {
  // Any other first receive fails the attempt: 1xx, 4xx and 5xx statuses, HTTP/2, a lower-case
  // protocol name, the prefix with no status digit, and bytes placed before the status line.
  for (const char* reply : {"HTTP/1.1 404 Not Found\r\n\r\n", "HTTP/1.1 500 Internal Server Error\r\n\r\n",
                            "HTTP/1.1 101 Switching Protocols\r\n\r\n", "HTTP/2 200\r\n\r\n",
                            "http/1.1 200 OK\r\n\r\n", "HTTP/1.1 ", "\xEF\xBB\xBFHTTP/1.1 200 OK\r\n\r\n"}) {
    ScriptedServer server({ServerStep::reply(reply)});
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(wait_for_server(local_app(server.port()), SHORT), Readiness::NotReady) << reply;
    // The server's last step repeats, so two or more connections show the failure was retried and
    // not taken as final.
    EXPECT_GE(server.connections(), 2) << reply;
  }
}

// Only the first receive counts: a status line whose first piece is shorter than the prefix fails
// that attempt even though the rest follows. Connections that end without a reply, or abort,
// fail theirs too; the next attempt then finds the server ready.
TEST(WaitForServer, AnAttemptWithoutAWholeStatusPrefixFailsAndTheNextOneIsMade) {
  const std::vector<ServerStep> failing = {
      ServerStep::in_pieces({"HTTP/1.1 ", "200 OK\r\n\r\n"}, milliseconds(100)),
      ServerStep::close(),
      ServerStep::reset(),
  };
  for (std::size_t at = 0; at < failing.size(); ++at) {
    // Each failing step is followed by a good reply; exactly two connections show one more attempt
    // came after the failure and none after success.
    ScriptedServer server({failing[at], ServerStep::reply("HTTP/1.1 200 OK\r\n\r\n")});
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(wait_for_server(local_app(server.port()), SHORT), Readiness::Ready) << at;
    EXPECT_EQ(server.connections(), 2) << at;
  }
}

// With the product's own pace: the silent connection is given up after the 2 s receive
// time-out, then 250 ms pass before the next attempt.
TEST(WaitForServer, ASilentServerCostsTheReceiveTimeOutAndThePause) {
  ScriptedServer server({ServerStep::silent(), ServerStep::reply("HTTP/1.1 200 OK\r\n\r\n")});
  ASSERT_TRUE(server.listening());
  const auto start = steady_clock::now();
  EXPECT_EQ(wait_for_server(local_app(server.port())), Readiness::Ready);
  // A lower bound only: Ready may not come before the silent attempt's full read time-out and the
  // pause after it have passed.
  EXPECT_GE(steady_clock::now() - start, milliseconds(PROBE_READ_TIMEOUT_MS + PROBE_RETRY_MS));
  EXPECT_EQ(server.connections(), 2);
}

TEST(WaitForServer, GivesUpAtTheDeadlineWhenNothingAnswers) {
  std::uint16_t closed_port = 0;
  {
    ScriptedServer gone({ServerStep::close()});
    closed_port = gone.port();
  }
  const std::vector<HttpUrlParts> unreachable = {
      local_app(closed_port),
      {"no-such-host.invalid:80", "/", "no-such-host.invalid", 80},
      {"[::1]:80", "/", "[::1]", 80},
  };
  for (const HttpUrlParts& parts : unreachable) {
    const auto start = steady_clock::now();
    EXPECT_EQ(wait_for_server(parts, SHORT), Readiness::NotReady) << parts.authority;
    // NotReady must not come before the deadline, which shows that failed lookups and connects are
    // retried until time runs out.
    EXPECT_GE(steady_clock::now() - start, SHORT.deadline) << parts.authority;
  }
}

// A host name goes through name resolution; its addresses are tried in order until one connects.
TEST(WaitForServer, ReachesTheServerByNameAndByIpv6Address) {
  ScriptedServer v4({ServerStep::reply("HTTP/1.1 200 OK\r\n\r\n")});
  ASSERT_TRUE(v4.listening());
  // 'localhost' is not an IP literal, so reaching the IPv4 listener here goes through name lookup.
  EXPECT_EQ(wait_for_server(local_app(v4.port(), "localhost"), SHORT), Readiness::Ready);

  ScriptedServer v6({ServerStep::reply("HTTP/1.1 200 OK\r\n\r\n")}, AF_INET6);
  // listening() is false when bind or listen failed, so a host without IPv6 loopback skips instead
  // of failing.
  if (!v6.listening()) GTEST_SKIP() << "no IPv6 loopback address here";
  // The host is given without brackets, so the Host header compared below is '::1:' followed by
  // the port.
  const HttpUrlParts parts = local_app(v6.port(), "::1");
  EXPECT_EQ(wait_for_server(parts, SHORT), Readiness::Ready);
  EXPECT_EQ(v6.requests(), std::vector<std::string>{expected_request(parts)});
}

// A listener of another user on `address` (port 0: any): the child process that holds it
// accepts for `serve_for`, then exits with the number of request bytes it read (at most 255).
class OtherUsersListener {
 public:
  // Forks. The child binds, reports its port through the pipe, then serves, while the parent
  // blocks on the pipe until the port arrives. So the listener is already listening when the
  // constructor returns. A failed pipe leaves port() at 0, and so does a failed fork or a child
  // that fails before writing.
  OtherUsersListener(in_addr_t address, milliseconds serve_for) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return;
    child_ = ::fork();
    // _exit skips the atexit handlers and static destructors the child inherits from the test
    // process, and passes serve's result out as the exit status.
    if (child_ == 0) {
      ::close(pipe_ends[0]);
      ::_exit(serve(address, serve_for, pipe_ends[1]));
    }
    ::close(pipe_ends[1]);
    // The parent's own write end is already closed, so a child that ends without writing gives end
    // of file here, not a hang; a short read leaves the port at 0.
    if (::read(pipe_ends[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(pipe_ends[0]);
  }
  std::uint16_t port() const { return port_; }
  // The child's exit status: the request bytes it received.
  int bytes_received() {
    int status = 0;
    // Blocks until the child ends. It gives -1 when the wait fails or the child did not exit
    // normally, for example after a signal.
    if (::waitpid(child_, &status, 0) != child_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  // Runs in the child. 255 marks any setup failure, and the byte count is capped at 254 so a real
  // count is never mistaken for it; an exit status holds only 0 to 255.
  static int serve(in_addr_t address, milliseconds serve_for, int report) {
    const uid_t nobody = 65534;
    // The group is changed first, because once the user id is dropped the process may no longer
    // change its group.
    if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0) return 255;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = address;
    socklen_t length = sizeof bound;
    // Port 0 in `bound` lets the kernel choose one, and getsockname below reads the chosen port
    // back into the same structure.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&bound), length) != 0 || ::listen(listener, 16) != 0) return 255;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    const std::uint16_t port = ntohs(bound.sin_port);
    // The port is sent only after listen(), so any connect the parent makes once it has the port
    // can be queued.
    if (::write(report, &port, sizeof port) != sizeof port) return 255;
    int received = 0;
    const auto end = steady_clock::now() + serve_for;
    // The 20 ms poll keeps the loop checking the clock instead of blocking in accept past
    // serve_for.
    while (steady_clock::now() < end) {
      pollfd waiting{listener, POLLIN, 0};
      if (::poll(&waiting, 1, 20) != 1) continue;
      const int connection = ::accept(listener, nullptr, nullptr);
      char buffer[512];
      pollfd readable{connection, POLLIN, 0};
      // Waits up to 50 ms for request bytes and counts one recv's worth. A failed recv counts as 0
      // through the max.
      if (::poll(&readable, 1, 50) == 1) received += static_cast<int>(std::max<ssize_t>(0, ::recv(connection, buffer, sizeof buffer, 0)));
      ::close(connection);
    }
    return std::min(received, 254);
  }

  pid_t child_ = -1;
  std::uint16_t port_ = 0;
};

TEST(WaitForServer, AListenerOfAnotherUserIsSentNothingAndCountsAsNotAnswering) {
  // Switching the child to another user with setresuid needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "another user's listener needs root";
  // A listener bound to the loopback address and one bound to any address must both be seen as
  // another user's.
  for (const in_addr_t address : {htonl(INADDR_LOOPBACK), htonl(INADDR_ANY)}) {
    // 1500 ms is longer than every duration in SHORT, so the listener stays open for the whole
    // probe.
    OtherUsersListener other(address, milliseconds(1500));
    ASSERT_NE(other.port(), 0);
    EXPECT_EQ(wait_for_server(local_app(other.port()), SHORT), Readiness::OtherUsersServer) << address;
    // Zero bytes read means the probe reached its verdict without sending its request.
    EXPECT_EQ(other.bytes_received(), 0) << address;
  }
}

}  // namespace
}  // namespace orvane
