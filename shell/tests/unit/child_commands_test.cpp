/*
 * Checks the commands built to start the node server and the recorder: program path under the
 * given folder, arguments, working folder, and an environment merged from inherited entries, fixed
 * variables and the backend's .env.local file.
 */
#include "children/command.h"

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace orvane {
namespace {

using Entries = std::vector<std::string>;

TEST(ChildCommands, TheServerRunsServerJsInBackendWithItsVariablesThenTheFilePairs) {
  testing::ScratchFolder extra;
  std::filesystem::create_directory(extra.path() / "backend");
  // The file's lowercase port replaces the inherited Port value in place under the Port spelling;
  // its other pair is appended last, after HOSTNAME and the recorder path.
  extra.write("backend/.env.local", "port=4000\nASSEMBLYAI_API_KEY=k\n");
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
  // The recorder gets no working folder of its own, and its inherited BACKEND_URL is replaced with
  // the local server address.
  EXPECT_EQ(command.environment(), (Entries{"BACKEND_URL=http://127.0.0.1:3847", "HOME=/h"}));
}

}  // namespace
}  // namespace orvane
