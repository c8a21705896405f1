// Manual processing, the dump of every report file and the purge, driven
// through the main window.
#include <QGroupBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "admin/grid_windows/frm_octel_summary.h"
#include "admin/models/bound_grid.h"
#include "admin/models/query_model.h"
#include "admin/windows/frm_auto_shutdown.h"
#include "platform/instance_lock.h"
#include "processing/calls/line_walk.h"
#include "processing/runtime/application_parameters.h"
#include "processing/totals/summary_due.h"
#include "tests/admin/call_rows.h"
#include "tests/admin/console_fixture.h"
#include "tests/support/lock_holder.h"

namespace travik {
namespace {

namespace fs = std::filesystem;
using test::CallRow;

// Drives manual processing, the CSV dump and the purge through the main window's buttons and menu
// items, then checks table counts, files in the output folder, the message boxes shown and which
// console windows are visible. The constructor connects the console, marks the gateway as not
// installed, opens the log and writes one trace file of three line-2 events, so a Load that
// nothing stops stores exactly three Events rows. Tests queue replies in answers for the questions
// the purge asks, in the order it asks them, and read what was shown from boxes.
class ProcessingTest : public test::ConsoleFixture {
 protected:
  ProcessingTest() {
    connect();
    program().gatewayNotInstalled = true;  // no gateway data source to check or warn through
    test.openLog();
    // A trace file of three events on line 2, stamped an hour before the clock.
    const DateTime first = clock.addHours(-1);
    std::string bytes;
    for (int i = 0; i < 3; ++i)
      bytes += first.addSeconds(i).toTraceStamp() + ".000 00000000 Line 2: Trace event " + std::to_string(i) + "\r\n";
    test::writeFile(test.traceFolder() / "MVLOG.001", bytes);
  }

  // Parses the single cell of select count(*); the table name is pasted into the SQL text, so it
  // must be a bare table name.
  std::int64_t count(const std::string& table) { return std::stoll(test.rows("select count(*) from " + table).at(0)); }
  // Only regular files directly in the output folder, sorted so tests can compare against a sorted
  // expected list whatever order the directory yields.
  std::vector<std::string> outputFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(test.outputFolder()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every kind of row the purge removes, and the rows it keeps.
  void fillDatabase() {
    // One call two hours back, lasting a minute; its id ties the error, task T.1 and recipient
    // 5001 to it.
    const std::string id = test::insertCall(program(), CallRow{clock.addHours(-2), clock.addHours(-2).addMinutes(1)});
    test::insertError(program(), id, clock.addHours(-2));
    test::insertTask(program(), id, "T.1", clock.addHours(-2));
    test::insertRecipient(program(), id, "T.1", "5001");
    test::insertEvent(program(), clock.addHours(-2), 7, 1, 3, "Stored event");
    program().db.exec("insert into linesummary (line) values (1)");
    program().db.exec("insert into octelsummary (octelserialnumber) values ('Unknown')");
    program().db.exec(
        "insert into linewalk (line, walkedtimestamp, walkedmilliseconds, walkedsequence, walkedevent) "
        "values (3, '2024-01-01 00:00:00', 7, 1, 1)");
    // The two exclude tables hold settings rather than call activity; the purge tests expect one
    // row in each afterwards.
    program().db.exec("insert into excludefromeventviewer (serialno) values ('100')");
    program().db.exec("insert into excludeFromTestCalls (serialno) values ('200')");
  }
  // After fillDatabase each of these seven tables holds one row, so the sum is 7; linewalk is left
  // out and checked on its own.
  std::int64_t callActivityRows() {
    std::int64_t rows = 0;
    for (const char* table : {"Events", "calls", "errors", "tasks", "recipients", "linesummary", "octelsummary"})
      rows += count(table);
    return rows;
  }
  // A countdown of the idle shutdown on screen.
  void startCountdown() {
    FrmAutoShutdown& idle = console->frmAutoShutdown();
    // A deadline a minute in the past, then one idle check fired by hand, makes the form start its
    // seconds-until-shutdown timer.
    program().idleDeadline = clock.addMinutes(-1);
    idle.tmrCheckForIdleTimeout_Timer();
    // ASSERT in a helper only ends the helper, but gtest still records the failure, so the calling
    // test is marked failed.
    ASSERT_TRUE(idle.tmrSecondsUntilShutdown->isActive());
  }
};

TEST_F(ProcessingTest, AManualRunStoresTheNewTracesAndRestoresTheConsoleAfterwards) {
  test::insertCall(program(), CallRow{clock.addHours(-3), clock.addHours(-3).addMinutes(1)});
  frmMain().show();
  console->frmOctelSummary().showTotals();
  frmMain().frmSelection->setVisible(false);  // as a purge leaves it
  startCountdown();
  // Moves the clock five minutes on, so the 30-minute deadline checked below is measured from the
  // new time, not the fixture's.
  clock = clock.addMinutes(5);

  frmMain().cmdLoad->click();
  EXPECT_EQ(count("Events"), 3);
  EXPECT_TRUE(console->frmOctelSummary().isHidden());
  FrmAutoShutdown& idle = console->frmAutoShutdown();
  EXPECT_TRUE(idle.isHidden());
  EXPECT_FALSE(idle.tmrSecondsUntilShutdown->isActive());
  EXPECT_TRUE(idle.tmrCheckForIdleTimeout->isActive());
  // The run resets the idle deadline to 30 minutes past the current clock rather than keeping the
  // expired one.
  EXPECT_EQ(program().idleDeadline, clock.addMinutes(30));
  FrmMain& w = frmMain();
  EXPECT_TRUE(w.frmSelection->isVisible());
  EXPECT_TRUE(w.flxCalls->isVisible());
  EXPECT_TRUE(w.cmdLoad->isEnabled());
  EXPECT_TRUE(w.cmdExit->isEnabled());
  EXPECT_FALSE(w.cmdViewTasks->isEnabled());
  // The grid shows one row, the call inserted before the run.
  EXPECT_EQ(boundModel(*w.flxCalls).rowCount(), 1);
  EXPECT_EQ(program().handledErrorCount, 0);
}

TEST_F(ProcessingTest, ARunTheServiceRefusesStillRestoresTheConsole) {
  // With service processing on and the lock file held, Load must refuse with the busy message,
  // store nothing and still return the console to its idle state.
  setApplicationParameter(program(), parameter::kServiceProcessing, "True");
  // A run of the service holds the processing lock while it works.
  test::LockHolder serviceRun(platform::processingLockFile(program().databasePath()));
  frmMain().show();
  startCountdown();
  frmMain().cmdLoad_Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The TRAVIK service is currently processing data.  Please try again in a few moments.");
  EXPECT_EQ(count("Events"), 0);
  EXPECT_TRUE(frmMain().cmdLoad->isEnabled());
  EXPECT_TRUE(frmMain().flxCalls->isVisible());
  EXPECT_TRUE(console->frmAutoShutdown().tmrCheckForIdleTimeout->isActive());
  EXPECT_TRUE(console->frmAutoShutdown().isHidden());
}

// The trace folder is checked first: with it gone the log-path box appears and the octel summary
// stays shown, so nothing was reset. The second half recreates it with an empty MVLOG.001 and
// removes the output folder to reach the output check.
TEST_F(ProcessingTest, AnUnusableFolderStopsTheRunBeforeAnythingChanges) {
  frmMain().show();
  console->frmOctelSummary().showTotals();
  fs::remove_all(test.traceFolder());
  frmMain().cmdLoad_Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Enter Valid Log Path");
  EXPECT_TRUE(console->frmOctelSummary().isVisible());
  EXPECT_EQ(count("Events"), 0);

  fs::create_directories(test.traceFolder());
  test::writeFile(test.traceFolder() / "MVLOG.001", "");
  fs::remove_all(test.outputFolder());
  boxes.clear();
  frmMain().cmdLoad_Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Configure Valid Output Folder");
  EXPECT_TRUE(console->frmOctelSummary().isVisible());
}

TEST_F(ProcessingTest, TheDumpWritesEveryReportEvenOfAnEmptyDatabase) {
  frmMain().cmdDumpCsv->click();
  // Every name uses one stamp from the fixture clock, date as MMDDYYYY and time as HHMMSS; the
  // clock does not move here, so all eight files match it.
  const std::string stamp = clock.toMMDDYYYY() + "." + clock.toHHMMSS();
  std::vector<std::string> expected = {"MVLOG.TRAVIK." + stamp + ".log"};
  for (const char* kind :
       {"AllCalls", "Tasks", "Recipients", "Events", "LineSummary", "OctelSummary", "RejectedRecipients"})
    expected.push_back(std::string("TRAVIK-REPORT.") + kind + "." + stamp + ".csv");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputFiles(), expected);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "CSV file creation complete.");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
  EXPECT_EQ(host.mousePointer(), kPointerDefault);
  const std::string log = activityLog();
  EXPECT_NE(log.find("CSV data file generation requested."), std::string::npos);
  EXPECT_NE(log.find("CSV data file generation complete."), std::string::npos);
}

TEST_F(ProcessingTest, ADumpIntoAFolderNobodyCanWriteSaysWhichFilesWereNotWritten) {
  // Creating files under /sys fails, so each report write fails.
  program().settings.outputPath = "/sys";  // not even root creates files there
  frmMain().cmdDumpCsv->click();
  ASSERT_EQ(boxes.size(), 9u);
  // The last box names the folder and then lists the unwritten reports, one per line, starting
  // with AllCalls and Tasks.
  EXPECT_NE(boxes.back().text.find("written to the /sys folder.\n\nTRAVIK-REPORT.AllCalls\nTRAVIK-REPORT.Tasks\n"),
            std::string::npos);
  EXPECT_NE(activityLog().find("(error): CSV data file generation failed: TRAVIK-REPORT.AllCalls, "),
            std::string::npos);
}

TEST_F(ProcessingTest, AManualRunThatStoredNothingNeverSaysProcessingComplete) {
  // service keeps the database locked until the end of the test, so the whole run stores nothing;
  // the status names the lock and the log never says the run completed.
  db::Connection service = holdDatabase();
  frmMain().cmdLoad->click();
  EXPECT_NE(program().statusMessage.find(" errors: database locked, nothing stored."), std::string::npos);
  EXPECT_EQ(activityLog().find("Processing complete."), std::string::npos);
}

// Only the run's own errors decide its last words: not a timer's, run in one of its pauses.
TEST_F(ProcessingTest, AnErrorOfATimerInTheRunsPauseLeavesItComplete) {
  // A zero-delay single shot fires only when the event loop runs, which happens inside the run's
  // pauses; its guarded throw counts one handled error while the run still ends with "Processing
  // complete.".
  QTimer::singleShot(0, [this] {
    guard(program(), "tmrServiceTimer_Timer", [] { throw HandledError(error_number::kOverflow, "Overflow"); });
  });
  frmMain().cmdLoad->click();
  EXPECT_EQ(program().handledErrorCount, 1);
  EXPECT_EQ(program().statusMessage, "Processing complete.");
}

TEST_F(ProcessingTest, ADumpSaysWhichFilesWereWrittenWithoutRowsItCouldNotConvert) {
  // "garbage" in timestampbegin can't be converted, so the Tasks report is written without that
  // row and named in the message, and all eight files still exist.
  program().db.exec("insert into tasks (timestampbegin, callid, taskid) values ('garbage', 'C1', 'T1')");
  frmMain().cmdDumpCsv->click();
  EXPECT_EQ(boxes.back().text, "CSV file creation incomplete.  These report files were written to the " +
                                   program().settings.outputPath +
                                   " folder without the rows whose values could not be converted.\n\n"
                                   "TRAVIK-REPORT.Tasks");
  EXPECT_EQ(outputFiles().size(), 8u);
}

// A database of an older version that this console may not write: the
// grids show it, and nothing that would change it runs.
TEST_F(ProcessingTest, OnADatabaseOnlyReadProcessingPurgeAndTheSettingsWindowsAreRefused) {
  // Five handlers, five refusal boxes: processing, the purge and three settings or reset items are
  // each turned away with the same title and text.
  fillDatabase();
  program().databaseReadOnly = true;
  frmMain().show();
  frmMain().cmdLoad_Click();
  frmMain().mnuOptionsPurgeEventData_Click();
  frmMain().mnuOptionsEventViewer_Click();
  frmMain().mnuOptionsTestCalls_Click();
  frmMain().mnuOptionsResetErrorCounts_Click();
  ASSERT_EQ(boxes.size(), 5u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.title, "Database not current");
    EXPECT_NE(box.text.find("processing, settings and the purge are not available"), std::string::npos) << box.text;
  }
  // Nothing was deleted: the seven activity rows, including the one event, are all still there.
  EXPECT_EQ(callActivityRows(), 7);
  EXPECT_EQ(count("Events"), 1);
  EXPECT_EQ(program().handledErrorCount, 0);
}

TEST_F(ProcessingTest, CancelAtTheFirstQuestionPurgesNothing) {
  fillDatabase();
  // Cancel at the first OkCancel question ends the purge before the export question, so only one
  // box appears.
  answers = {MessageResult::Cancel};
  frmMain().mnuOptionsPurgeEventData->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(boxes[0].text,
            "This will delete all call activity data in the database.  Data for the next processing cycle will be "
            "limited to existing mervale log data.\n\nAre you sure you want to purge this data?");
  EXPECT_EQ(callActivityRows(), 7);
}

TEST_F(ProcessingTest, APurgeWithoutExportDeletesAllCallActivityAndKeepsTheSettings) {
  fillDatabase();
  frmMain().show();
  console->frmOctelSummary().showTotals();
  // Ok to the purge question, No to exporting; boxes are then the question, the export question
  // and the success notice.
  answers = {MessageResult::Ok, MessageResult::No};
  frmMain().mnuOptionsPurgeEventData_Click();
  EXPECT_EQ(callActivityRows(), 0);
  // Where the walk stood goes with the events: events stored again are walked again.
  EXPECT_EQ(count("linewalk"), 0);
  // The twelve application parameter rows and both exclude lists survive the purge.
  EXPECT_EQ(count("applicationparameters"), 12);
  EXPECT_EQ(count("excludefromeventviewer"), 1);
  EXPECT_EQ(count("excludeFromTestCalls"), 1);
  // Export was declined, so no log file is written.
  EXPECT_TRUE(outputFiles().empty());
  EXPECT_TRUE(frmMain().frmSelection->isHidden());
  // The purge hides the selection panel and the octel summary it had open.
  EXPECT_TRUE(console->frmOctelSummary().isHidden());
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(boxes[1].icon, MessageIcon::Question);
  EXPECT_EQ(boxes[2].text, "Call activity successfully deleted");
  EXPECT_EQ(boxes[2].icon, MessageIcon::Information);
  EXPECT_EQ(host.mousePointer(), kPointerDefault);
}

// summarydue is not among the tables callActivityRows sums, so it is counted separately.
TEST_F(ProcessingTest, APurgeLeavesNothingOwedToTheSummary) {
  fillDatabase();
  // A run cut short left the totals of calls the purge deletes.
  markTotalsDue(program().db);
  answers = {MessageResult::Ok, MessageResult::No};
  frmMain().mnuOptionsPurgeEventData_Click();
  EXPECT_EQ(callActivityRows(), 0);
  EXPECT_EQ(count("summarydue"), 0);
}

// The purge empties tracereadpositions, so how far MVLOG.001 had been read is forgotten and the
// second Load stores the same three events again.
TEST_F(ProcessingTest, AfterAPurgeTheNextRunReadsTheTraceFilesAgain) {
  frmMain().cmdLoad->click();
  ASSERT_EQ(count("Events"), 3);
  answers = {MessageResult::Ok, MessageResult::No};
  frmMain().mnuOptionsPurgeEventData_Click();
  EXPECT_EQ(count("Events"), 0);
  EXPECT_EQ(count("tracereadpositions"), 0);
  frmMain().cmdLoad->click();
  EXPECT_EQ(count("Events"), 3);
}

TEST_F(ProcessingTest, APurgeWithExportWritesTheTraceEventsFirst) {
  fillDatabase();
  // Yes to export: four boxes follow, the two questions, the export notice with no icon, then the
  // success notice.
  answers = {MessageResult::Ok, MessageResult::Yes};
  frmMain().mnuOptionsPurgeEventData_Click();
  const fs::path exported =
      test.outputFolder() / ("MVLOG.TRAVIK." + clock.toMMDDYYYY() + "." + clock.toHHMMSS() + ".log");
  ASSERT_TRUE(fs::exists(exported));
  EXPECT_NE(test::readFile(exported).find("Line 3: Stored event"), std::string::npos);
  EXPECT_EQ(callActivityRows(), 0);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[2].text,
            "Analog call trace info has been written to the most recent MVLOG.TRAVIK.<date>.<time>.log file in the " +
                program().settings.outputPath + " folder.  Be sure to save a copy of this file to another folder.");
  EXPECT_EQ(boxes[2].icon, MessageIcon::None);
  EXPECT_EQ(boxes[3].text, "Call activity successfully deleted");
}

TEST_F(ProcessingTest, AnExportThatFailsKeepsEveryRow) {
  fillDatabase();
  // With the output folder gone the export fails, and the purge stops before deleting anything.
  fs::remove_all(test.outputFolder());
  answers = {MessageResult::Ok, MessageResult::Yes};
  frmMain().mnuOptionsPurgeEventData_Click();
  EXPECT_EQ(callActivityRows(), 7);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Analog call trace info could not be written to the " + program().settings.outputPath +
                                   " folder.  No call activity data has been deleted.");
  EXPECT_EQ(boxes.back().icon, MessageIcon::Exclamation);
  EXPECT_EQ(host.mousePointer(), kPointerDefault);
}

TEST_F(ProcessingTest, APurgeTheDatabaseRefusesDeletesNothingAndClaimsNothing) {
  fillDatabase();
  // A second connection taking the write lock with begin immediate makes the purge's deletes fail;
  // the rollback afterwards releases it before the counts are read.
  db::Connection other;
  other.open(program().databasePath().string());
  other.exec("begin immediate");
  answers = {MessageResult::Ok, MessageResult::No};
  frmMain().mnuOptionsPurgeEventData_Click();
  other.exec("rollback");
  EXPECT_EQ(callActivityRows(), 7);
  EXPECT_EQ(count("linewalk"), 1);
  ASSERT_EQ(boxes.size(), 3u);
  // The third box is the error report, naming the purge handler, and the failure counts as one
  // handled error.
  EXPECT_NE(boxes[2].text.find("in procedure mnuOptionsPurgeEventData()"), std::string::npos);
  EXPECT_EQ(program().handledErrorCount, 1);
}

}  // namespace
}  // namespace travik
