// The console's start-up: one console per program folder, the running flag of the
// registry, the gateway check, and what a start leaves behind.
#include "admin/app/frm_admin_startup.h"

#include <QPushButton>
#include <QTimer>

#include "admin/windows/frm_auto_shutdown.h"
#include "admin/windows/frm_service_monitor_timer.h"
#include "platform/instance_lock.h"
#include "processing/runtime/console_interlock.h"
#include "processing/runtime/event_log.h"
#include "processing/runtime/read_only_mode.h"
#include "tests/admin/console_fixture.h"
#include "tests/support/lock_holder.h"

namespace travik {
namespace {

namespace fs = std::filesystem;

class StartupTest : public test::ConsoleFixture {
 protected:
  // The fake service manager reports Varnel in state 1, one of the states counted as installed, so
  // the gateway question is asked only where a test clears the map.
  StartupTest() { serviceStates["Varnel"] = 1; }

  // Runs the start-up on a fresh FrmAdminStartup each call: false means the start was refused or
  // cancelled, and ProgramEnded is thrown when the start ends the whole program through the
  // fixture's exitProcess.
  bool start() { return FrmAdminStartup(*console).formLoad(); }

  // Empty when the running value does not exist, so a test can tell a flag never written from one
  // set to 0.
  std::optional<int> registryFlag() {
    const auto value = program().registry.queryValue("HKEY_LOCAL_MACHINE", kAdminRegistryKey, kAdminRunningValue);
    return value ? std::optional<int>(value->number) : std::nullopt;
  }
  // Stands in for a console that is, or was, running: creates the key and writes the value as a
  // DWORD.
  void setRegistryFlag(int flag) {
    program().registry.createKey("HKEY_LOCAL_MACHINE", kAdminRegistryKey);
    platform::RegValue value;
    value.type = platform::RegType::Dword;
    value.number = flag;
    program().registry.setValue("HKEY_LOCAL_MACHINE", kAdminRegistryKey, kAdminRunningValue, value);
  }
  // ADMINRUNNING as stored, read through a connection of its own.
  std::string adminRunning() {
    db::Connection db;
    db.open(program().databasePath().string());
    auto query = db.prepare("select value from applicationparameters where property = 'ADMINRUNNING'");
    // An empty text when the row is missing.
    return query.step() ? query.getText(0) : "";
  }
  // The logs folder appears only once a start gets past its checks, so its absence shows that a
  // refused start wrote nothing.
  bool activityLogsExist() { return fs::exists(test.outputFolder() / "logs"); }
};

TEST_F(StartupTest, AFirstStartMarksTheConsoleRunningAndShowsTheMainWindow) {
  // No flag before the first start: registryFlag() reads empty, not 0.
  ASSERT_FALSE(registryFlag());
  ASSERT_TRUE(start());
  EXPECT_EQ(registryFlag(), 1);
  EXPECT_EQ(adminRunning(), "True");
  EXPECT_TRUE(program().settings.adminRunning);
  EXPECT_FALSE(program().gatewayNotInstalled);
  // The gateway counts as installed, so its trace level is checked (here
  // against a data source that does not exist, which is reported).
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("in procedure setMervaleTraceLevelVerbose()"), std::string::npos);
  // The lock stays held after a successful start; it is what refuses a second console.
  EXPECT_TRUE(platform::InstanceLock::isHeld(consoleLockFile(program().programFolder)));
  // With the fixture's clock fixed, the idle deadline is exactly thirty minutes after the start.
  EXPECT_EQ(program().idleDeadline, clock.addMinutes(30));
  EXPECT_TRUE(console->frmAutoShutdown().tmrCheckForIdleTimeout->isActive());
  EXPECT_TRUE(console->frmAutoShutdown().isHidden());
  EXPECT_TRUE(console->frmServiceMonitorTimer().tmrServiceTimer->isActive());
  EXPECT_EQ(console->frmServiceMonitorTimer().tmrServiceTimer->interval(), 2000);
  EXPECT_TRUE(frmMain().isVisible());
  // The gateway service is queried first, then the processing service, each once.
  EXPECT_EQ(serviceQueries, (std::vector<std::string>{"Varnel", "travikservice.exe"}));
  // Shown with the service controls of a service not installed, before any tick.
  EXPECT_TRUE(frmMain().cmdInstallService->isEnabled());
  EXPECT_FALSE(frmMain().cmdUninstallService->isEnabled());
  EXPECT_FALSE(frmMain().cmdStartService->isEnabled());
  EXPECT_FALSE(frmMain().cmdStopService->isEnabled());
  EXPECT_TRUE(activityLogsExist());
  EXPECT_EQ(program().eventSource, "TRAVIK Admin");

  // Every exit path ends in the orderly exit, which takes both marks back.
  EXPECT_THROW(frmMain().cmdExit_Click(), ProgramEnded);
  // The orderly exit writes 0 rather than removing the value, and the stored mark becomes "False".
  EXPECT_EQ(registryFlag(), 0);
  EXPECT_EQ(adminRunning(), "False");
}

// As when its lock or the database may not be written: one message says why,
// the database is only read, and no mark is set or taken back.
TEST_F(StartupTest, AConsoleThatOnlyReadsItsDatabaseSaysWhyOnceAndMarksNothing) {
  // Read-only mode is entered before the start, with the reason the start must repeat.
  enterReadOnlyMode(program(), "TRAVIK admin cannot take its lock.");
  ASSERT_TRUE(start());
  ASSERT_EQ(boxes.size(), 2u);  // and the trace level's, as on every start here
  EXPECT_EQ(boxes[0].title, "Database not writable");
  // The box opens with the reason given to enterReadOnlyMode, followed by the console's own words.
  EXPECT_EQ(boxes[0].text.rfind("TRAVIK admin cannot take its lock.  The grids show it", 0), 0u);
  EXPECT_EQ(adminRunning(), "False");
  // The connection only reads: any write throws DbError.
  EXPECT_THROW(program().db.exec("delete from linewalk"), db::DbError);
  EXPECT_THROW(frmMain().cmdExit_Click(), ProgramEnded);
  // Nothing was set at start, so after the exit the flag is still absent, not 0.
  EXPECT_FALSE(registryFlag());
}

TEST_F(StartupTest, ASecondConsoleEndsAfterItsMessageAndChangesNothing) {
  // A lock held in this process by another InstanceLock on the same file counts as a running
  // console.
  platform::InstanceLock running(consoleLockFile(program().programFolder));
  ASSERT_TRUE(running.acquire());
  setRegistryFlag(1);
  EXPECT_FALSE(start());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kAlreadyRunningMessage);
  EXPECT_EQ(boxes[0].title, "TRAVIK");
  EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  // The refused console leaves the other console's flag at 1 and opens neither database, logs nor
  // main window.
  EXPECT_EQ(registryFlag(), 1);
  EXPECT_EQ(adminRunning(), "False");
  EXPECT_FALSE(program().db.isOpen());
  EXPECT_FALSE(activityLogsExist());
  EXPECT_FALSE(frmMain().isVisible());
  // No service was queried, so the lock is checked before the gateway.
  EXPECT_TRUE(serviceQueries.empty());
}

TEST_F(StartupTest, ARunningFlagLeftBehindAsksAndCancelEndsWithoutAChange) {
  setRegistryFlag(1);
  // The scripted Cancel answers the one OK/Cancel question; without a script the fake answers Ok.
  answers = {MessageResult::Cancel};
  EXPECT_FALSE(start());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kRunningElsewhereMessage);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_FALSE(program().db.isOpen());
  EXPECT_FALSE(activityLogsExist());
  // The lock is given back, so a later console is not refused.
  EXPECT_FALSE(platform::InstanceLock::isHeld(consoleLockFile(program().programFolder)));
}

TEST_F(StartupTest, ARunningFlagLeftBehindAsksAndOkStartsNormally) {
  setRegistryFlag(1);
  answers = {MessageResult::Ok};
  ASSERT_TRUE(start());
  // The question was asked, and Ok goes on as if no flag had been found: the flag stays 1 and the
  // stored mark is set.
  EXPECT_EQ(boxes.at(0).text, kRunningElsewhereMessage);
  EXPECT_EQ(registryFlag(), 1);
  EXPECT_EQ(adminRunning(), "True");
}

TEST_F(StartupTest, AMissingGatewayAsksAndCancelEndsBeforeTheDatabaseIsOpened) {
  // An empty map makes every service query read -1, so the gateway counts as missing.
  serviceStates.clear();
  answers = {MessageResult::Cancel};
  EXPECT_FALSE(start());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kGatewayMissingMessage);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  // Cancel ends the start before the database, the logs or the registry are touched.
  EXPECT_FALSE(program().db.isOpen());
  EXPECT_FALSE(activityLogsExist());
  EXPECT_FALSE(registryFlag());
}

TEST_F(StartupTest, AMissingGatewayAcceptedLimitsTheConsoleAndSkipsTheTraceLevelCheck) {
  serviceStates.clear();
  // No scripted answer: the fake answers Ok, accepting the missing gateway.
  ASSERT_TRUE(start());
  EXPECT_TRUE(program().gatewayNotInstalled);
  // The only box is the question: the gateway's data source is never asked.
  EXPECT_EQ(boxTexts(), std::vector<std::string>{kGatewayMissingMessage});
  EXPECT_EQ(adminRunning(), "True");
}

TEST_F(StartupTest, AGatewayThatIsStoppedPausedOrStartingCountsAsInstalled) {
  // States 1, 2 and 7 each count as installed.
  for (int state : {1, 2, 7}) {
    serviceStates["Varnel"] = state;
    // The lines below undo what the previous start left (the flag forced on, the lock released,
    // the database closed), so each state is tried from scratch.
    program().gatewayNotInstalled = true;
    console->instanceLock.release();
    program().db.close();
    boxes.clear();
    ASSERT_TRUE(start());
    // Streaming the state names the failing one in the output.
    EXPECT_FALSE(program().gatewayNotInstalled) << state;
    for (const auto& text : boxTexts()) EXPECT_NE(text, kGatewayMissingMessage);
  }
}

TEST_F(StartupTest, AMissingDatabaseEndsTheProgramAfterItsMessage) {
  // Without the database file the start ends the program through exitProcess, which the fixture
  // turns into ProgramEnded.
  fs::remove(program().databasePath());
  EXPECT_THROW(start(), ProgramEnded);
  EXPECT_EQ(boxes.back().text, "Could not find the TRAVIK database (vrndata.mdb)");
  EXPECT_EQ(boxes.back().title, "Database not found");
  EXPECT_FALSE(frmMain().isVisible());
  // The flag may be absent or 0, but never 1.
  EXPECT_NE(registryFlag(), 1);
}

TEST_F(StartupTest, AConsoleInAnotherProcessRefusesTheSecondAndOnceKilledRefusesNothing) {
  // LockHolder takes the lock in another process, so the refusal is shown across processes and not
  // only within this one.
  test::LockHolder running(consoleLockFile(program().programFolder));
  ASSERT_EQ(running.result(), platform::LockResult::Taken);
  EXPECT_FALSE(start());
  EXPECT_EQ(boxTexts(), std::vector<std::string>{kAlreadyRunningMessage});

  // Once that process is killed its lock goes with it, so the next start is not refused.
  running.kill();
  boxes.clear();
  ASSERT_TRUE(start());
  for (const auto& text : boxTexts()) EXPECT_NE(text, kAlreadyRunningMessage);
  EXPECT_TRUE(frmMain().isVisible());
  EXPECT_TRUE(platform::InstanceLock::isHeld(consoleLockFile(program().programFolder)));
}

TEST_F(StartupTest, AProgramFolderThatCannotBeWrittenIsNoRefusal) {
  const fs::path lockFile = consoleLockFile(program().programFolder);
  // The lock file lies outside the program folder, so taking write access off the folder cannot
  // stop the lock being taken.
  EXPECT_NE(lockFile.parent_path(), program().programFolder);
  fs::permissions(program().programFolder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const bool started = start();
  // Owner write is given back before any expectation, so the folder can be removed afterwards
  // whatever the outcome.
  fs::permissions(program().programFolder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(started);
  for (const auto& text : boxTexts()) EXPECT_NE(text, kAlreadyRunningMessage);
  EXPECT_TRUE(platform::InstanceLock::isHeld(lockFile));
}

TEST_F(StartupTest, AnEntryInTheWayOfTheLockRefusesTheConsoleWithOneBoxUntilItIsGone) {
  const fs::path lockFile = consoleLockFile(program().programFolder);
  // A folder at the lock file's path cannot be taken as a lock; the start is refused with one box
  // naming it.
  fs::create_directories(lockFile);  // in the way of the lock file
  EXPECT_FALSE(start());
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_EQ(boxTexts()[0].rfind("TRAVIK admin cannot start: the folder " + lockFile.string() + " of ", 0), 0u);
  EXPECT_TRUE(boxTexts()[0].ends_with("; remove it, then start TRAVIK admin again.")) << boxTexts()[0];
  EXPECT_FALSE(frmMain().isVisible());
  fs::remove(lockFile);
  boxes.clear();
  // With the folder gone the same fixture starts again without a refusal.
  EXPECT_TRUE(start());
  for (const auto& text : boxTexts()) EXPECT_EQ(text.find("cannot start"), std::string::npos);
}

TEST_F(StartupTest, AFifoOfAnotherAccountAtTheLockIsReplacedAndSaidInTheConsolesWordsNotAsEvent4) {
  // A file owned by another account can only be made as root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "a FIFO of another account needs root";
  const fs::path lockFile = consoleLockFile(program().programFolder);
  // Both calls return 0 on success and -1 on failure, so the bitwise OR is 0 only when both
  // succeed.
  ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666) | ::chown(lockFile.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(start());
  // The start goes on, and its first box says the FIFO was replaced.
  EXPECT_TRUE(boxTexts().at(0).starts_with("TRAVIK admin replaced the FIFO " + lockFile.string() + " of nobody"));
  // The replacement is told in the console's own box, never as a service-timer event in the event
  // log.
  for (const auto& entry : test.events.entries) EXPECT_NE(entry.eventId, event_id::kServiceTimerError) << entry.text;
}

}  // namespace
}  // namespace travik
