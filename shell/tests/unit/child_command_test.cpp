/*
 * Tests ChildCommand's environment editing and startability, the copy of the process environment,
 * and the commands built for the server and recorder children. set_env matches names without
 * regard to letter case, rewrites every matching inherited entry in place under that entry's own
 * spelling, and appends unmatched names once. Refused pairs and NUL bytes in arguments or the
 * working folder make the command unstartable.
 */
#include "children/command.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temp_folder.h"

namespace orvane {
namespace {

using namespace std::string_literals;
using Entries = std::vector<std::string>;

TEST(ChildCommand, AdditionsReplaceInAnyCaseKeepTheFirstSpellingAndAppendTheRest) {
  // Path, foo and FOO, and the Ä entry take the new values under their own spellings; NEW then new
  // end as one appended entry NEW=c under the first spelling.
  ChildCommand command("/bin/true", {"Path=/a", "HOME=/h", "foo=1", "FOO=2", "\xc3\x84RGER=x", "N\xff=1"});
  command.set_env("PATH", "/b");
  command.set_env("Foo", "3");
  command.set_env("\xc3\xa4rger", "y");  // Ä and ä
  command.set_env("n\xff", "2");         // ill-formed bytes match only themselves
  command.set_env("NEW", "a=b");
  command.set_env("new", "c");
  EXPECT_EQ(command.environment(),
            (Entries{"Path=/b", "HOME=/h", "foo=3", "FOO=3", "\xc3\x84RGER=y", "N\xff=2", "NEW=c"}));
  EXPECT_TRUE(command.startable());
}

TEST(ChildCommand, NamesThatOnlyLookAlikeStaySeparate) {
  ChildCommand command("/bin/true", {"PORT=1", "PORTS=2", "N\xfe=3"});
  // Matching is on the whole name, so POR leaves PORT and PORTS alone, and \xff only matches \xff,
  // so n\xff is appended.
  command.set_env("POR", "x");
  command.set_env("n\xff", "y");
  EXPECT_EQ(command.environment(), (Entries{"PORT=1", "PORTS=2", "N\xfe=3", "POR=x", "n\xff=y"}));
}

TEST(ChildCommand, InheritedEntriesAreNeverDropped) {
  // Entries a process can still receive although they name no usable variable.
  ChildCommand command("/bin/true", {"NOEQUALS", "=odd", "A="});
  // An entry without '=' names no variable, so set_env appends NOEQUALS=1, while A= matches a and
  // becomes A=2.
  command.set_env("NOEQUALS", "1");
  command.set_env("a", "2");
  EXPECT_EQ(command.environment(), (Entries{"NOEQUALS", "=odd", "A=2", "NOEQUALS=1"}));
}

TEST(ChildCommand, APairNoProcessCanReceiveIsRefusedAndMakesTheCommandUnstartable) {
  const std::pair<std::string, std::string> refused[] = {
      {"", "v"}, {"A=B", "v"}, {"A\0B"s, "v"}, {"A", "x\0y"s}};
  for (const auto& [name, value] : refused) {
    ChildCommand command("/bin/true", {"A=1"});
    command.set_env(name, value);
    EXPECT_EQ(command.environment(), Entries{"A=1"}) << name;
    EXPECT_FALSE(command.startable()) << name;
  }
}

TEST(ChildCommand, ANulInAnArgumentOrFolderMakesTheCommandUnstartable) {
  ChildCommand with_arg("/bin/true", {});
  with_arg.add_arg("a\0b"s);
  EXPECT_FALSE(with_arg.startable());
  ChildCommand with_folder("/bin/true", {});
  with_folder.set_working_folder("/tm\0p"s);
  EXPECT_FALSE(with_folder.startable());
}

TEST(ChildCommand, ShellEnvironmentIsTheProcessEnvironmentInOrder) {
  ::setenv("ORVANE_TEST_MARK", "m=1", 1);
  // The copy follows environ's order byte for byte, keeping any '=' inside a value.
  const auto entries = shell_environment();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "ORVANE_TEST_MARK=m=1"), entries.end());
  std::size_t count = 0;
  for (char** entry = environ; *entry; ++entry) EXPECT_EQ(entries.at(count++), *entry);
  EXPECT_EQ(count, entries.size());
}

TEST(ChildCommands, TheServerRunsServerJsInBackendWithItsVariablesThenTheFilePairs) {
  test_support::TempFolder extra;
  std::filesystem::create_directory(extra.path() / "backend");
  extra.write("backend/.env.local", "port=4000\nASSEMBLYAI_API_KEY=k\n");
  // Port=1 takes the file's lowercase port value in place; file pairs with new names come after
  // the fixed variables.
  const auto command = node_server_command(extra.path(), {"Port=1", "HOME=/h"});
  EXPECT_EQ(command.program(), extra.path() / "node");
  EXPECT_EQ(command.args(), Entries{"server.js"});
  EXPECT_EQ(command.working_folder(), extra.path() / "backend");
  EXPECT_EQ(command.environment(),
            (Entries{"Port=4000", "HOME=/h", "HOSTNAME=127.0.0.1",
                     "TALLYREC_EXE_PATH=" + (extra.path() / "tallyrec").native(), "ASSEMBLYAI_API_KEY=k"}));
  EXPECT_TRUE(command.startable());
}

TEST(ChildCommands, TheRecorderRunsWithoutArgumentsInTheShellsFolder) {
  const auto command = recorder_command("/opt/orvane/extra", {"BACKEND_URL=old", "HOME=/h"});
  EXPECT_EQ(command.program(), std::filesystem::path("/opt/orvane/extra/tallyrec"));
  EXPECT_TRUE(command.args().empty());
  EXPECT_FALSE(command.working_folder().has_value());
  // The inherited BACKEND_URL is rewritten in place with the local server address and nothing is
  // added.
  EXPECT_EQ(command.environment(), (Entries{"BACKEND_URL=http://127.0.0.1:3847", "HOME=/h"}));
}

}  // namespace
}  // namespace orvane
