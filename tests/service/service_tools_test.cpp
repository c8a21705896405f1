// The service tools INSTSRV, SRVANY and net, run as the console runs them,
// against a stand-in systemctl on PATH that records its calls and starts a
// unit's ExecStart as systemd would, to its end.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/key_store.h"
#include "tests/support/test_program.h"

extern char** environ;

namespace travik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStandInSystemctl = R"sh(#!/usr/bin/env bash
echo "$*" >> "$SYSTEMCTL_LOG"
if [ -n "${SYSTEMCTL_FAIL:-}" ] && [ "$1" = "$SYSTEMCTL_FAIL" ]; then exit 1; fi
unit=${@: -1}
state="$SYSTEMCTL_STATE/$unit.active"
invocation="$SYSTEMCTL_STATE/$unit.invocation"
setting() { sed -n "s/^$1=//p" "$TRAVIK_UNIT_DIR/$unit" 2>/dev/null; }
case $1 in
  show) case $2 in
      --property=LoadState) if [ -e "$TRAVIK_UNIT_DIR/$unit" ]; then echo loaded; else echo not-found; fi ;;
      --property=ActiveState) cat "$state" 2>/dev/null || echo inactive ;;
      --property=InvocationID) cat "$invocation" 2>/dev/null ;;
      --property=RuntimeDirectory) setting RuntimeDirectory ;;
    esac ;;
  is-active) [ "$(cat "$state" 2>/dev/null)" = active ] ;;
  start)
    echo active > "$state"
    echo $(($(cat "$invocation" 2>/dev/null || echo 0) + 1)) > "$invocation"
    export INVOCATION_ID=$(cat "$invocation") RUNTIME_DIRECTORY="$TRAVIK_RUN_DIR/$(setting RuntimeDirectory)"
    mkdir -p "$RUNTIME_DIRECTORY"
    eval "$(setting ExecStart)" >/dev/null 2>&1 || echo failed > "$state" ;;
  stop) echo inactive > "$state" ;;
esac
)sh";

constexpr const char* kServiceKey = "System\\CurrentControlSet\\Services\\TRAVIKservice.exe\\Parameters";

struct Tools {
  // Under the build folder: SRVANY refuses to run from below /tmp, which
  // every account may write.
  Tools() : temp(fs::path(TRAVIK_BINARY_DIR) / "test-folders") {
    for (const auto& folder : {program(), bin(), units(), state()}) fs::create_directories(folder);
    test::writeFile(program() / "vrndata.mdb", "");
    for (const char* tool : {"INSTSRV", "SRVANY", "net"}) {
      fs::copy_file(fs::path(TRAVIK_SOURCE_DIR) / "data" / "files" / tool, program() / tool);
      fs::permissions(program() / tool, fs::perms::owner_all, fs::perm_options::add);
    }
    test::writeFile(bin() / "systemctl", kStandInSystemctl);
    fs::permissions(bin() / "systemctl", fs::perms::owner_all, fs::perm_options::add);
  }

  fs::path program() const { return temp.path() / "program"; }
  fs::path bin() const { return temp.path() / "bin"; }
  fs::path units() const { return temp.path() / "units"; }
  fs::path state() const { return temp.path() / "state"; }
  fs::path unitFile() const { return units() / "travikservice.service"; }

  // Runs a tool of the program folder; returns its exit code.
  int run(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment = {
        "PATH=" + bin().string() + ":/usr/bin:/bin", "TRAVIK_UNIT_DIR=" + units().string(),
        "SYSTEMCTL_LOG=" + (temp.path() / "systemctl.log").string(), "SYSTEMCTL_STATE=" + state().string(),
        "TRAVIK_RUN_DIR=" + (temp.path() / "run").string()};
    if (!failingCall.empty()) environment.push_back("SYSTEMCTL_FAIL=" + failingCall);
    // A program the tools start takes its locks where the test's own go.
    if (const char* locks = std::getenv("TRAVIK_LOCK_DIR"))
      environment.push_back(std::string("TRAVIK_LOCK_DIR=") + locks);
    std::vector<char*> argv, envp;
    std::string tool = (program() / arguments.at(0)).string();
    for (auto& word : account) argv.push_back(word.data());
    argv.push_back(tool.data());
    for (std::size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string output = (temp.path() / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    lastPid = pid;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string output() const { return test::readFile(temp.path() / "output.txt"); }
  // The systemctl calls since the last look, one line each.
  std::vector<std::string> calls() {
    std::vector<std::string> lines;
    std::ifstream log(temp.path() / "systemctl.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    fs::remove(temp.path() / "systemctl.log");
    return lines;
  }
  // As the console runs it: the program folder, a backslash and "SRVANY.EXE", quoted.
  int install() { return run({"INSTSRV", "TRAVIKservice.exe", program().string() + "\\SRVANY.EXE"}); }

  // Registers the program SRVANY starts, as the console does.
  void registerApplication(const std::string& application) {
    platform::KeyStore registry(program() / "registry");
    platform::RegValue value;
    value.text = application;
    ASSERT_TRUE(registry.createKey("HKEY_LOCAL_MACHINE", kServiceKey));
    ASSERT_TRUE(registry.setValue("HKEY_LOCAL_MACHINE", kServiceKey, "Application", value));
  }
  // SRVANY's own folders pass its check: false where the build folder lies
  // where other accounts may change it.
  bool srvanyMayRunHere() {
    run({"SRVANY", "no-such-service"});
    return output().find("no registry value") != std::string::npos;
  }

  test::TempFolder temp;
  std::string failingCall;
  std::vector<std::string> account;  // setpriv and its options, to run a tool as another account
  pid_t lastPid = 0;
};

TEST(Instsrv, InstallWritesTheUnitRunningSrvanyEnablesItAndEndsWith1) {
  Tools t;
  // The service runs as the database's owner and group, here an account
  // without a name (or the tests' own): no capability is kept.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((t.program() / "vrndata.mdb").c_str(), 4242, 4243), 0);
  }
  const std::string account = ::geteuid() == 0 ? std::string("\nUser=4242\nGroup=4243\n")
                                               : std::string("\nUser=") + ::getpwuid(::geteuid())->pw_name +
                                                     "\nGroup=" + ::getgrgid(::getegid())->gr_name + "\n";
  EXPECT_EQ(t.install(), 1) << t.output();
  const std::string unit = test::readFile(t.unitFile());
  EXPECT_NE(unit.find("ExecStart=\"" + (t.program() / "SRVANY").string() + "\" \"TRAVIKservice.exe\"\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
  EXPECT_EQ(t.calls(), (std::vector<std::string>{"daemon-reload", "enable travikservice.service"}));
  // Restarted after any end but an orderly stop, 2 and 5; five failed starts
  // within ten minutes leave it failed.  The start limit belongs to [Unit].
  const auto section = [&](const std::string& name) {
    const auto begin = unit.find("[" + name + "]");
    return begin == std::string::npos ? std::string() : unit.substr(begin, unit.find("\n[", begin + 1) - begin);
  };
  for (const std::string& line :
       {std::string("\nRestart=on-failure\n"), std::string("\nRestartSec=60\n"),
        std::string("\nRestartPreventExitStatus=2 5\n"), std::string("\nSyslogIdentifier=TRAVIKservice\n"), account,
        std::string("\nCapabilityBoundingSet=\n")})
    EXPECT_NE(section("Service").find(line), std::string::npos) << line << unit;
  for (const char* line : {"\nStartLimitIntervalSec=600\n", "\nStartLimitBurst=5\n"})
    EXPECT_NE(section("Unit").find(line), std::string::npos) << line << unit;
  // systemd's own reading of the unit: no unknown key, no misplaced one.
  if (::access("/usr/bin/systemd-analyze", X_OK) == 0) {
    const fs::path verdict = t.temp.path() / "verify.txt";
    const std::string command =
        "/usr/bin/systemd-analyze verify '" + t.unitFile().string() + "' >'" + verdict.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << test::readFile(verdict);
    EXPECT_EQ(test::readFile(verdict), "") << unit;
  }

  // Installed already: refused, unit kept, systemd not asked.
  EXPECT_EQ(t.install(), 3);
  EXPECT_EQ(test::readFile(t.unitFile()), unit);
  EXPECT_TRUE(t.calls().empty());
}

TEST(Instsrv, AWrapperPathWithSlashesOrWithoutExeIsFoundToo) {
  Tools t;
  EXPECT_EQ(t.run({"INSTSRV", "TRAVIKservice.exe", (t.program() / "SRVANY").string()}), 1) << t.output();
  EXPECT_TRUE(fs::exists(t.unitFile()));
  // Root's database: the service runs as root.
  if (::geteuid() == 0) {
    EXPECT_NE(test::readFile(t.unitFile()).find("\nUser=root\nGroup=root\n"), std::string::npos);
  }
}

TEST(Instsrv, FailuresEndWithOtherCodesThan1AndLeaveNoUnit) {
  Tools t;
  EXPECT_EQ(t.run({"INSTSRV", "TRAVIKservice.exe", (t.program() / "NOSUCH.EXE").string()}), 2);
  EXPECT_EQ(t.run({"INSTSRV", "TRAVIKservice.exe"}), 2);
  EXPECT_EQ(t.run({"INSTSRV"}), 2);
  // No database, or a link in its place (whose target's owner would choose the account).
  fs::remove(t.program() / "vrndata.mdb");
  EXPECT_EQ(t.install(), 2);
  fs::create_symlink("/etc/passwd", t.program() / "vrndata.mdb");
  EXPECT_EQ(t.install(), 2);
  EXPECT_FALSE(fs::exists(t.unitFile()));
  EXPECT_TRUE(t.calls().empty());

  fs::remove(t.program() / "vrndata.mdb");
  test::writeFile(t.program() / "vrndata.mdb", "");
  t.failingCall = "enable";
  EXPECT_EQ(t.install(), 4);
  EXPECT_FALSE(fs::exists(t.unitFile()));
  const auto calls = t.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "daemon-reload");
}

TEST(Instsrv, RemoveStopsDisablesAndDeletesTheUnitAndTheServicesRegistryKey) {
  Tools t;
  ASSERT_EQ(t.install(), 1);
  t.calls();
  platform::KeyStore registry(t.program() / "registry");
  ASSERT_TRUE(registry.createKey("HKEY_LOCAL_MACHINE", kServiceKey));
  ASSERT_TRUE(registry.createKey("HKEY_LOCAL_MACHINE", "Software\\TravikAdmin"));

  EXPECT_EQ(t.run({"INSTSRV", "TRAVIKservice.exe", "REMOVE"}), 1) << t.output();
  EXPECT_FALSE(fs::exists(t.unitFile()));
  EXPECT_EQ(t.calls(), (std::vector<std::string>{"disable --now travikservice.service", "daemon-reload"}));
  EXPECT_FALSE(registry.keyExists("HKEY_LOCAL_MACHINE", "System\\CurrentControlSet\\Services\\TRAVIKservice.exe"));
  EXPECT_TRUE(registry.keyExists("HKEY_LOCAL_MACHINE", "Software\\TravikAdmin"));
  // The folders the removal emptied go; the first one holding more stays.
  EXPECT_FALSE(fs::exists(t.program() / "registry" / "HKEY_LOCAL_MACHINE" / "System"));
  EXPECT_TRUE(fs::exists(t.program() / "registry" / "HKEY_LOCAL_MACHINE"));

  // Not installed any more.
  EXPECT_EQ(t.run({"INSTSRV", "TRAVIKservice.exe", "REMOVE"}), 3);
  EXPECT_TRUE(t.calls().empty());
}

TEST(Net, StartAndStopGoThroughSystemctlAndEndWith0OnlyOnSuccess) {
  Tools t;
  if (!t.srvanyMayRunHere()) {
    GTEST_SKIP() << t.output();
  }
  EXPECT_EQ(t.run({"net", "start", "TRAVIKservice.exe"}), 2);  // not installed
  ASSERT_EQ(t.install(), 1);
  t.calls();

  // A start that SRVANY refused fails with SRVANY's words.
  EXPECT_EQ(t.run({"net", "start", "TRAVIKservice.exe"}), 2);
  EXPECT_NE(t.output().find("\nSRVANY: no registry value Application for the service TRAVIKservice.exe\n"),
            std::string::npos)
      << t.output();
  test::writeFile(t.program() / "TRAVIKservice", "#!/bin/sh\n");
  fs::permissions(t.program() / "TRAVIKservice", fs::perms::owner_all, fs::perm_options::add);
  t.registerApplication((t.program() / "TRAVIKservice").string());
  t.calls();
  EXPECT_EQ(t.run({"net", "start", "TRAVIKservice.exe"}), 0) << t.output();
  const auto calls = t.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "start travikservice.service"), calls.end());
  EXPECT_EQ(t.run({"net", "start", "travikservice.exe"}), 2);  // already started
  EXPECT_EQ(t.calls().back(), "is-active --quiet travikservice.service");

  EXPECT_EQ(t.run({"net", "stop", "TRAVIKservice.exe"}), 0) << t.output();
  EXPECT_EQ(t.calls().back(), "stop travikservice.service");
  EXPECT_EQ(t.run({"net", "stop", "TRAVIKservice.exe"}), 2);  // not started

  t.failingCall = "start";
  EXPECT_EQ(t.run({"net", "start", "TRAVIKservice.exe"}), 2);
  EXPECT_NE(t.run({"net", "pause", "TRAVIKservice.exe"}), 0);
  EXPECT_NE(t.run({"net", "start"}), 0);
}

TEST(Srvany, StartsTheRegisteredApplicationInItsPlaceAndFolder) {
  Tools t;
  if (!t.srvanyMayRunHere()) {
    GTEST_SKIP() << t.output();
  }
  test::writeFile(t.program() / "TRAVIKservice", "#!/bin/sh\necho \"$PWD $$\" > started.txt\nexit 7\n");
  fs::permissions(t.program() / "TRAVIKservice", fs::perms::owner_all, fs::perm_options::add);
  platform::KeyStore registry(t.program() / "registry");

  EXPECT_EQ(t.run({"SRVANY", "TRAVIKservice.exe"}), 2);  // nothing registered
  EXPECT_FALSE(fs::exists(t.program() / "started.txt"));

  ASSERT_TRUE(registry.createKey("HKEY_LOCAL_MACHINE", kServiceKey));
  platform::RegValue application;
  application.text = t.program().string() + "\\TRAVIKservice.exe";  // as the console writes it
  ASSERT_TRUE(registry.setValue("HKEY_LOCAL_MACHINE", kServiceKey, "Application", application));
  EXPECT_EQ(t.run({"SRVANY", "travikservice.exe"}), 7) << t.output();
  EXPECT_EQ(test::readFile(t.program() / "started.txt"), t.program().string() + " " + std::to_string(t.lastPid) + "\n");

  application.text = (t.program() / "gone").string();
  ASSERT_TRUE(registry.setValue("HKEY_LOCAL_MACHINE", kServiceKey, "Application", application));
  EXPECT_EQ(t.run({"SRVANY", "TRAVIKservice.exe"}), 2);
}

// SRVANY itself, the value's file, the program and every folder above them
// may be changed by root and the account SRVANY runs as only (and, for an
// account other than root, by its own group); a link on the way is refused.
TEST(Srvany, RunsNothingThatAnotherAccountMayChange) {
  Tools t;
  if (::geteuid() != 0) {
    GTEST_SKIP() << "other accounts' files and runs need root";
  }
  if (!t.srvanyMayRunHere()) {
    GTEST_SKIP() << t.output();
  }
  const fs::path started = t.program() / "started.txt";
  test::writeFile(t.program() / "TRAVIKservice", "#!/bin/sh\necho \"$(id -u)\" > started.txt\n");
  fs::permissions(t.program() / "TRAVIKservice", static_cast<fs::perms>(0755));
  t.registerApplication((t.program() / "TRAVIKservice").string());
  const fs::path value = t.program() /
                         "registry/HKEY_LOCAL_MACHINE/System/CurrentControlSet/Services/"
                         "TRAVIKservice.exe/Parameters/Application";
  const auto mode = [](const fs::path& entry, int bits) { ASSERT_EQ(::chmod(entry.c_str(), bits), 0); };
  const auto owner = [](const fs::path& entry, uid_t user, gid_t group) {
    ASSERT_EQ(::lchown(entry.c_str(), user, group), 0);
  };
  const std::vector<std::string> nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  struct Row {
    const char* what;
    std::function<void()> make, undo;
    std::string said;  // in SRVANY's refusal; empty: the program starts
  };
  const std::vector<Row> rows = {
      {"the program folder open to root's group", [&] { mode(t.program(), 0775); }, [&] { mode(t.program(), 0755); },
       "SRVANY: " + t.program().string() +
           " may be changed by the members of the group root (owner root, group root, mode 0775); the service runs "
           "nothing that an account other than root may change\n"},
      {"a folder above, open to all as /tmp is", [&] { mode(t.temp.path(), 01777); },
       [&] { mode(t.temp.path(), 0755); }, t.temp.path().string() + " may be changed by every account"},
      {"the value's file of another account", [&] { owner(value, 65534, 0); }, [&] { owner(value, 0, 0); },
       value.string() + " may be changed by its owner nobody"},
      {"a link to the program",
       [&] {
         fs::rename(t.program() / "TRAVIKservice", t.program() / "real");
         fs::create_symlink("real", t.program() / "TRAVIKservice");
       },
       [&] {
         fs::remove(t.program() / "TRAVIKservice");
         fs::rename(t.program() / "real", t.program() / "TRAVIKservice");
       },
       (t.program() / "TRAVIKservice").string() + " is a symbolic link (to real)"},
      {"another account, with the program folder open to another group",
       [&] {
         t.account = nobody;
         owner(t.program(), 0, 0);
         mode(t.program(), 0775);
       },
       [&] { mode(t.program(), 0755); }, "may be changed by the members of the group root"},
      {"another account, with the program folder open to its own group",
       [&] {
         t.account = nobody;
         owner(t.program(), 0, 65534);
         mode(t.program(), 0775);
       },
       [&] {
         owner(t.program(), 0, 0);
         mode(t.program(), 0755);
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    t.account.clear();
    fs::remove(started);
    row.make();
    const int code = t.run({"SRVANY", "TRAVIKservice.exe"});
    row.undo();
    if (row.said.empty()) {
      EXPECT_EQ(code, 0) << t.output();
      EXPECT_EQ(test::readFile(started), "65534\n");
      continue;
    }
    EXPECT_EQ(code, 2);
    EXPECT_NE(t.output().find(row.said), std::string::npos) << t.output();
    EXPECT_FALSE(fs::exists(started));
  }
}

}  // namespace
}  // namespace travik
