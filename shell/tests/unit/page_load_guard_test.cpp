/*
 * Checks page_load_verdict, which decides whether a URI may load, given the interface URL and a
 * user id. For the interface's host and port, the load is allowed only if the listener there
 * belongs to that user, with a refusal page otherwise. Any other address is allowed.
 * ScriptedServer supplies a real listener on a free port.
 */
#include "trust/page_load_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "scripted_server.h"

namespace orvane {
namespace {

framework::Url interface_on(std::uint16_t port) {
  return *framework::parse_url("http://127.0.0.1:" + std::to_string(port) + "/app");
}

// A listener of the test's own, on a port of its own, which the verdict must never connect to.
TEST(PageLoadVerdict, TheInterfaceAddressLoadsOnlyFromTheUsersOwnListener) {
  // A listener whose only scripted step is to close. Its port is used as the interface address.
  ScriptedServer own({ServerStep::close()});
  ASSERT_TRUE(own.listening());
  const framework::Url interface_url = interface_on(own.port());
  const std::string at = "127.0.0.1:" + std::to_string(own.port());
  const uid_t me = ::geteuid();
  struct Case {
    std::string uri;
    uid_t user;
    bool allowed;
    const char* note;
  };
  // Any scheme, path, query or fragment at the same host and port is checked against the
  // listener's owner. me + 1 stands for a different user.
  for (const Case& c : {
           Case{"http://" + at + "/app", me, true, ""},
           Case{"http://" + at + "/other?x#y", me, true, ""},
           Case{"https://" + at + "/app", me, true, ""},
           Case{"http://" + at + "/app", me + 1, false, "outro usuário"},
           Case{"http://" + at + "/", me + 1, false, "outro usuário"},
           // Another address, or no address at all, is none of the guard's business.
           Case{"http://127.0.0.1:9/app", me + 1, true, ""},
           Case{"http://localhost:3000/app", me + 1, true, ""},
           Case{"about:blank", me + 1, true, ""},
       }) {
    const framework::NavigationVerdict verdict = page_load_verdict(c.uri, interface_url, c.user);
    EXPECT_EQ(verdict.allowed, c.allowed) << c.uri;
    // An empty note is found in any text, so this checks only cases that have a note. The branch
    // below requires allowed verdicts to carry no refusal page.
    EXPECT_NE(verdict.refusal_page.find(c.note), std::string::npos) << c.uri;
    if (c.allowed) {
      EXPECT_EQ(verdict.refusal_page, "") << c.uri;
    }
  }
  // The owner is found without connecting to the listener.
  EXPECT_EQ(own.connections(), 0);
}

TEST(PageLoadVerdict, NoListenerAtTheInterfaceAddressIsRefused) {
  std::uint16_t closed_port = 0;
  {
    // The server closes its port when it goes out of scope, leaving a port that nothing listens
    // on.
    ScriptedServer gone({ServerStep::close()});
    closed_port = gone.port();
  }
  const framework::NavigationVerdict verdict =
      page_load_verdict("http://127.0.0.1:" + std::to_string(closed_port) + "/app", interface_on(closed_port),
                        ::geteuid());
  EXPECT_FALSE(verdict.allowed);
  EXPECT_NE(verdict.refusal_page.find("não está ativo"), std::string::npos);
}

}  // namespace
}  // namespace orvane
