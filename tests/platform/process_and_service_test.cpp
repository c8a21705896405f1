/*
 * Exercises the platform layer's command runner and its systemd service queries. runCommand runs a
 * command line whose program lies in the folder passed, returns the program's exit code or -1 when
 * nothing could be started, and can hand back what the program wrote to standard error. Service
 * names become lower-case ".service" units, systemctl's LoadState and ActiveState text becomes a
 * number, and queryServiceState asks whichever systemctl comes first on PATH.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process_runner.h"
#include "platform/service_manager.h"
#include "tests/support/test_program.h"

namespace travik {
namespace {

namespace fs = std::filesystem;

TEST(ProcessRunner, ExitCodesAndAMissingProgram) {
  test::TempFolder folder;
  // The script prints "said N" to standard error and exits with N, so one tool checks both the
  // returned code and the captured text.
  test::writeFile(folder.path() / "tool", "#!/bin/sh\necho \"said $1\" >&2\nexit \"$1\"\n");
  fs::permissions(folder.path() / "tool", fs::perms::owner_all);
  std::string said;
  EXPECT_EQ(platform::runCommand("tool 3", folder.path(), &said), 3);
  EXPECT_EQ(said, "said 3\n");
  EXPECT_EQ(platform::runCommand("tool 0", folder.path()), 0);
  EXPECT_EQ(platform::runCommand("tool 1", folder.path()), 1);
  // A program that cannot be found and an empty line both give -1 rather than an exit code.
  EXPECT_EQ(platform::runCommand("no-such-program-anywhere 1", folder.path()), -1);
  EXPECT_EQ(platform::runCommand("", folder.path()), -1);
  // Quotes group a path holding a blank into one argument and are dropped from it.
  EXPECT_EQ(platform::splitCommandLine("INSTSRV TRAVIKservice.exe \"/opt/my folder/SRVANY\""),
            (std::vector<std::string>{"INSTSRV", "TRAVIKservice.exe", "/opt/my folder/SRVANY"}));
}

TEST(ServiceManager, UnitNamesAndStatesFromSystemctl) {
  EXPECT_EQ(platform::unitNameForService("TRAVIKservice.exe"), "travikservice.service");
  EXPECT_EQ(platform::unitNameForService("Varnel"), "varnel.service");
  // Active maps to 4, inactive and failed both to 1, activating to 2; a unit that is not found, or
  // no output at all, gives -1.
  EXPECT_EQ(platform::serviceStateFromSystemctl("LoadState=loaded\nActiveState=active\n"), 4);
  EXPECT_EQ(platform::serviceStateFromSystemctl("LoadState=loaded\nActiveState=inactive\n"), 1);
  EXPECT_EQ(platform::serviceStateFromSystemctl("LoadState=loaded\nActiveState=failed\n"), 1);
  EXPECT_EQ(platform::serviceStateFromSystemctl("LoadState=loaded\nActiveState=activating\n"), 2);
  EXPECT_EQ(platform::serviceStateFromSystemctl("LoadState=not-found\nActiveState=inactive\n"), -1);
  EXPECT_EQ(platform::serviceStateFromSystemctl(""), -1);
}

TEST(ServiceManager, AStandInSystemctlOnThePathIsAsked) {
  test::TempFolder folder;
  // The fake answers "loaded, active" only when its sixth argument is varnel.service, so the check
  // also covers the unit name that queryServiceState builds and where it passes it.
  test::writeFile(
      folder.path() / "systemctl",
      "#!/bin/sh\n[ \"$6\" = varnel.service ] && printf 'LoadState=loaded\\nActiveState=active\\n' && exit 0\n"
      "printf 'LoadState=not-found\\nActiveState=inactive\\n'\n");
  fs::permissions(folder.path() / "systemctl", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.path().string() + ":" + oldPath).c_str(), 1);
  EXPECT_EQ(platform::queryServiceState("Varnel"), 4);
  EXPECT_EQ(platform::queryServiceState("travikservice.exe"), -1);
  ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace travik
