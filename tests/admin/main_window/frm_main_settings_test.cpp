// The main window's settings boxes: what typing lets through, the range
// checks on leaving a box, the units stored, the confirmed decrease of the
// retention, and the change of output folder with its new activity log.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "processing/runtime/application_parameters.h"
#include "processing/runtime/read_only_mode.h"
#include "tests/admin/console_fixture.h"

namespace travik {
namespace {

namespace fs = std::filesystem;

// Fixture for the settings tests: it connects, opens the log and runs formLoad, so the boxes show
// the stored settings, for example an interval of 60 from a stored 3600 seconds and a retention of
// 72 hours.
class SettingsTest : public test::ConsoleFixture {
 protected:
  SettingsTest() {
    connect();
    test.openLog();
    frmMain().formLoad();
  }

  // Reads the raw stored text of one applicationparameters row, or "<missing>" when no row
  // matches, so a check can tell a missing row from any stored value.
  std::string stored(const char* property) {
    const auto rows =
        test.rows(std::string("select value from applicationparameters where property = '") + property + "'");
    return rows.empty() ? "<missing>" : rows.front();
  }
  // Writes the row directly and then reloads it with getApplicationParameter, so
  // program().settings agrees with it, as the decrease question's "from 120" later relies on.
  void store(const char* property, const std::string& value) {
    auto update = program().db.prepare("update applicationparameters set value = ?1 where property = ?2");
    update.bind(1, value).bind(2, property).run();
    getApplicationParameter(program());
  }
  // Types into a box whose text was emptied first.
  void retype(QComboBox* box, const char* keys) {
    // Emptying the box first makes keyClicks replace the shown value rather than add to it.
    box->setEditText(QString());
    QTest::keyClicks(box, QString::fromLatin1(keys));
  }
  void leave(QWidget* box) {
    // The focus-out event is sent straight to the box, which runs its leave handling without a
    // real change of focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &out);
  }
  bool focusIsIn(QComboBox* box) {
    QWidget* focus = frmMain().focusWidget();
    // An editable combo box passes its focus to its line edit, so either of the two counts as
    // being in the box.
    return focus == box || focus == box->lineEdit();
  }
  std::string text(QComboBox* box) { return box->currentText().toStdString(); }
};

TEST_F(SettingsTest, TheIntervalBoxesStoreSecondsAndMinutesWithinTheirRanges) {
  FrmMain& w = frmMain();
  // The box is in minutes and the stored value in seconds. 1441 is above 1440, so a box appears,
  // focus stays and 3600 is kept; 1440 is then stored as 1440 × 60 = 86400.
  retype(w.cmbInterval, "1441");
  leave(w.cmbInterval);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Invalid value.  Please enter a value between 15 and 1440");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_TRUE(focusIsIn(w.cmbInterval));
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "3600");

  retype(w.cmbInterval, "1440");
  leave(w.cmbInterval);
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "86400");
  EXPECT_EQ(program().settings.processIntervalSeconds, 86400);

  // The test-call box is in hours and the stored value in minutes: 337 is above 336 and refused,
  // while 336 is stored as 336 × 60 = 20160.
  retype(w.cmbTestInterval, "337");
  leave(w.cmbTestInterval);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Invalid value.  Please enter a value between 1 and 336");
  EXPECT_EQ(stored("TESTCALLINTERVALINMINUTES"), "1440");
  retype(w.cmbTestInterval, "336");
  leave(w.cmbTestInterval);
  EXPECT_EQ(stored("TESTCALLINTERVALINMINUTES"), "20160");

  // A shown 1.5 hours, as loaded from 90 minutes, is stored as 90 again.
  w.cmbTestInterval->setEditText(QStringLiteral("1.5"));
  leave(w.cmbTestInterval);
  EXPECT_EQ(stored("TESTCALLINTERVALINMINUTES"), "90");
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(SettingsTest, AnEmptiedBoxGetsTheSettingBackAndPastedTextIsRefused) {
  FrmMain& w = frmMain();
  // A box that is empty when left gets the setting back: 3600 seconds shows as 60 and 72 hours as
  // 72, with no box and nothing new stored.
  w.cmbInterval->setEditText(QString());
  leave(w.cmbInterval);
  EXPECT_EQ(text(w.cmbInterval), "60");
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "3600");
  w.cmbRetention->setEditText(QString());
  leave(w.cmbRetention);
  EXPECT_EQ(text(w.cmbRetention), "72");
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "72");
  EXPECT_TRUE(boxes.empty());

  // Only pasting produces such a text; it must neither be stored nor end the program.
  w.cmbTestInterval->setEditText(QStringLiteral("twelve"));
  leave(w.cmbTestInterval);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Invalid value.  Please enter a value between 1 and 336");
  EXPECT_EQ(stored("TESTCALLINTERVALINMINUTES"), "1440");
  EXPECT_EQ(program().handledErrorCount, 0);
}

TEST_F(SettingsTest, TheNumericBoxesTakeDigitsOnlyAndNoEighthCharacter) {
  FrmMain& w = frmMain();
  // Each numeric box holds at most seven characters: the eighth typed digit is dropped silently.
  for (QComboBox* box : {w.cmbInterval, w.cmbTestInterval, w.cmbRetention}) {
    boxes.clear();
    retype(box, "12345678");
    EXPECT_EQ(text(box), "1234567") << box->objectName().toStdString();
    // Backspace edits a full box as in any text box.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(text(box), "123456");
    EXPECT_TRUE(boxes.empty());

    // A letter and a period are each refused with their own box and leave "1" as it was, hence two
    // boxes.
    box->setEditText(QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_A);
    QTest::keyClick(box, Qt::Key_Period);
    EXPECT_EQ(text(box), "1");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Enter numeric values only.");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  }
  // numericOnlyInput returns a digit unchanged, passes backspace, tab, line feed and carriage
  // return (8, 9, 10, 13), and returns 0 for escape (27), which drops the key.
  EXPECT_EQ(w.numericOnlyInput('7'), '7');
  for (int control : {8, 9, 10, 13}) EXPECT_EQ(w.numericOnlyInput(control), control);
  EXPECT_EQ(w.numericOnlyInput(27), 0);
}

TEST_F(SettingsTest, CtrlQAsTheLastKeystrokeOpensTheLongRetentionRange) {
  FrmMain& w = frmMain();
  // Without Ctrl+Q the retention range is 1 to 336 hours.
  retype(w.cmbRetention, "337");
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Invalid value.  Please enter a value between 1 and 336");
  EXPECT_TRUE(focusIsIn(w.cmbRetention));

  // Each digit clears the flag again.
  w.cmbRetention->setEditText(QString());
  QTest::keyClick(w.cmbRetention, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClicks(w.cmbRetention, QStringLiteral("4000"));
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Invalid value.  Please enter a value between 1 and 336");
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "72");

  // Ctrl+Q after the last digit sets the flag without changing the text, and 4000 is then
  // accepted.
  retype(w.cmbRetention, "4000");
  QTest::keyClick(w.cmbRetention, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(text(w.cmbRetention), "4000");
  leave(w.cmbRetention);
  // A raise is stored without a question, and the flag is cleared by storing.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "4000");
  EXPECT_FALSE(w.extendedRetention);

  // Leaving the box again without Ctrl+Q refuses the stored long retention.
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Invalid value.  Please enter a value between 1 and 336");
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "4000");
}

TEST_F(SettingsTest, ALowerRetentionIsConfirmedAndMayExportTheEventsFirst) {
  // A stored 120 makes 24 a decrease, and the one inserted event gives an export something to
  // write.
  store("DATARETENTIONINHOURS", "120");
  program().db.exec(
      "insert into Events (Timestamp, Milliseconds, Sequence, Line, Data) values "
      "('2024-03-04 08:00:00', 7, 1, 3, 'Call answered')");
  FrmMain& w = frmMain();
  const std::string question =
      "You have chosen to decrease the hours of data to retain in the database from 120 to 24.  If you choose to "
      "continue, data older than 24 hours will be purged from the TRAVIK database before the next processing "
      "cycle.\r\n\r\nDo you want to continue?";
  // Counts the files in the output folder whose names begin with MVLOG.TRAVIK., the prefix of an
  // export file.
  auto exports = [&] {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(test.outputFolder()))
      if (entry.path().filename().string().rfind("MVLOG.TRAVIK.", 0) == 0) ++files;
    return files;
  };

  // Cancel: the box shows the retention in force again.
  answers = {MessageResult::Cancel};
  retype(w.cmbRetention, "24");
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, question);
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(text(w.cmbRetention), "120");
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "120");

  // OK and No: stored without an export.
  boxes.clear();
  // OK answers the decrease question and No answers the export question that follows.
  answers = {MessageResult::Ok, MessageResult::No};
  retype(w.cmbRetention, "24");
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            "Do you want to export the analog call trace info from the database to make it available for future "
            "TRAVIK processing?");
  EXPECT_EQ(boxes[1].buttons, MessageButtons::YesNo);
  EXPECT_EQ(boxes[1].icon, MessageIcon::Question);
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "24");
  EXPECT_EQ(exports(), 0);

  // OK and Yes: the events are exported before the lower retention is stored.
  store("DATARETENTIONINHOURS", "120");
  boxes.clear();
  answers = {MessageResult::Ok, MessageResult::Yes};
  retype(w.cmbRetention, "24");
  leave(w.cmbRetention);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text,
            "Analog call trace info has been written to the most recent MVLOG.TRAVIK.<date>.<time>.log "
            "file in the " +
                test.outputFolder().string() + " folder.  Be sure to move this file to another folder.");
  // The export notice has no icon, and the pointer is back at the default afterwards.
  EXPECT_EQ(boxes[2].icon, MessageIcon::None);
  EXPECT_EQ(exports(), 1);
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "24");
  EXPECT_EQ(host.mousePointer(), kPointerDefault);
}

TEST_F(SettingsTest, AFailedExportKeepsTheRetentionSoNothingIsPurgedUnsaved) {
  store("DATARETENTIONINHOURS", "120");
  // With the output folder gone the export fails, so the lower retention is not stored and the box
  // shows 120 again.
  fs::remove_all(test.outputFolder());
  answers = {MessageResult::Ok, MessageResult::Yes};
  retype(frmMain().cmbRetention, "24");
  leave(frmMain().cmbRetention);
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "120");
  EXPECT_EQ(text(frmMain().cmbRetention), "120");
  // No box may claim that the file was written.
  for (const std::string& shown : boxTexts()) EXPECT_EQ(shown.find("has been written"), std::string::npos);
}

TEST_F(SettingsTest, TheCheckBoxIsStoredAsItChangesAndTheTraceFolderOnceTheTypingEnds) {
  FrmMain& w = frmMain();
  // The check box stores "True" or "False" at every change, without any leave.
  w.chkTestCalls->setChecked(true);
  EXPECT_EQ(stored("AUTOTEST"), "True");
  EXPECT_TRUE(program().settings.autoTest);
  w.chkTestCalls->setChecked(false);
  EXPECT_EQ(stored("AUTOTEST"), "False");

  // Leaving the box stores the whole text, untested; typing alone stores nothing.
  QTest::keyClicks(w.txtLogLocation, QStringLiteral("/x"));
  EXPECT_EQ(stored("DEFAULTMVLOGPATH"), program().settings.logPath);
  w.txtLogLocation->setText("/x");
  leave(w.txtLogLocation);
  EXPECT_EQ(stored("DEFAULTMVLOGPATH"), "/x");
  EXPECT_EQ(program().settings.logPath, "/x");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, ANewOutputFolderStartsANewActivityLogThere) {
  FrmMain& w = frmMain();
  const std::string firstLog = program().activityLog.fileName;
  // The same text changes nothing.
  leave(w.txtOutputPath);
  EXPECT_EQ(program().activityLog.fileName, firstLog);

  const fs::path elsewhere = test.folder() / "reports";
  fs::create_directories(elsewhere);
  clock = clock.addMinutes(1);
  w.txtOutputPath->setText(QString::fromStdString(elsewhere.string()));
  leave(w.txtOutputPath);
  // A changed folder is stored, a new activity log file is created in its logs subfolder and the
  // flush timer is enabled.
  EXPECT_EQ(stored("DEFAULTOUTPUTPATH"), elsewhere.string());
  EXPECT_EQ(fs::path(program().activityLog.fileName).parent_path(), elsewhere / "logs");
  EXPECT_TRUE(fs::exists(program().activityLog.fileName));
  EXPECT_TRUE(host.logFlushTimerEnabled());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsTest, AMissingOutputFolderIsRefusedAndTheOldOneStays) {
  FrmMain& w = frmMain();
  // A folder that does not exist is refused: the box names it, the text goes back to the stored
  // folder and nothing is stored.
  const std::string missing = (test.folder() / "nowhere").string();
  clock = clock.addMinutes(1);
  w.txtOutputPath->setText(QString::fromStdString(missing));
  leave(w.txtOutputPath);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, missing + " does not exist.  Please select a valid folder for output files.");
  EXPECT_EQ(boxes[0].title, "Configure Valid Output Folder");
  EXPECT_EQ(w.txtOutputPath->text().toStdString(), test.outputFolder().string());
  EXPECT_EQ(stored("DEFAULTOUTPUTPATH"), test.outputFolder().string());
  // Still a new log file, back in the old folder.
  EXPECT_EQ(fs::path(program().activityLog.fileName).parent_path(), test.outputFolder() / "logs");
  EXPECT_TRUE(fs::exists(program().activityLog.fileName));
}

// A database only read, or one another program holds for writing: each change
// gives one box, before any question or export, and every box shows the stored setting again.
class RefusedStoreTest : public SettingsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RefusedStoreTest, EachChangeGivesOneBoxAndTheBoxesShowTheStoredSettings) {
  // True puts the program into read-only mode and false has another connection hold the database;
  // the expected box title differs between them ("Database not writable" or "TRAVIK").
  const bool readOnly = GetParam();
  FrmMain& w = frmMain();
  db::Connection holder;
  if (readOnly)
    enterReadOnlyMode(program(), "The TRAVIK database cannot be written.");
  else
    holder = holdDatabase();
  // Each entry changes one setting, or clicks Load or Exit with a folder typed but not stored, and
  // must give exactly one box. 24 would be a decrease from 72 and 96 a raise.
  const std::function<void()> changes[] = {
      [&] { retype(w.cmbRetention, readOnly ? "24" : "96"), leave(w.cmbRetention); },
      [&] { retype(w.cmbInterval, "30"), leave(w.cmbInterval); },
      [&] { w.chkTestCalls->setChecked(true); },
      [&] { QTest::keyClicks(w.txtLogLocation, QStringLiteral("x")), leave(w.txtLogLocation); },
      [&] { w.txtOutputPath->setText(QStringLiteral("/elsewhere")), leave(w.txtOutputPath); },
      // A folder typed and not stored: the run and the exit do not act.
      [&] { QTest::keyClicks(w.txtLogLocation, QStringLiteral("x")), w.cmdLoad->click(); },
      [&] { QTest::keyClicks(w.txtOutputPath, QStringLiteral("x")), w.cmdExit->click(); },
  };
  for (const auto& change : changes) {
    boxes.clear();
    change();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, readOnly ? "Database not writable" : "TRAVIK");
  }
  // After all the changes every box shows the stored setting, the check box is unchecked and no
  // export file exists.
  EXPECT_EQ(text(w.cmbRetention), "72");
  EXPECT_EQ(text(w.cmbInterval), "60");
  EXPECT_FALSE(w.chkTestCalls->isChecked());
  EXPECT_EQ(w.txtLogLocation->text().toStdString() + "|" + w.txtOutputPath->text().toStdString(),
            program().settings.logPath + "|" + test.outputFolder().string());
  for (const auto& entry : fs::directory_iterator(test.outputFolder()))
    EXPECT_NE(entry.path().filename().string().rfind("MVLOG.TRAVIK.", 0), 0u) << "exported";
}

// Runs the suite once with false and once with true.
INSTANTIATE_TEST_SUITE_P(DatabaseOnlyReadOrHeld, RefusedStoreTest, ::testing::Bool());

TEST_F(SettingsTest, EnterInAFolderBoxMovesOnToItsBrowseButton) {
  FrmMain& w = frmMain();
  // The window is shown and made active so that hasFocus reflects real focus moves.
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const fs::path elsewhere = test.folder() / "reports";
  fs::create_directories(elsewhere);
  w.txtOutputPath->setFocus();
  w.txtOutputPath->setText(QString::fromStdString(elsewhere.string()));
  // Return in the output folder box moves the focus to its browse button, and that move out of the
  // box applies the folder.
  QTest::keyClick(w.txtOutputPath, Qt::Key_Return);
  EXPECT_TRUE(w.cmdBrowseForOutputLocation->hasFocus());
  // Leaving the box applied the folder.
  EXPECT_EQ(stored("DEFAULTOUTPUTPATH"), elsewhere.string());

  w.txtLogLocation->setFocus();
  QTest::keyClick(w.txtLogLocation, Qt::Key_Return);
  EXPECT_TRUE(w.cmdBrowseForLog->hasFocus());
}

// ---- Real keys: moving and editing keys never reach the numeric key filter ----

class SettingsKeysTest : public SettingsTest {
 protected:
  // Real key events need a visible, active window; the expectation records a window that never
  // became active.
  SettingsKeysTest() {
    frmMain().show();
    frmMain().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frmMain()));
  }
  // Focus in the box, then its text typed anew.
  void typeInto(QComboBox* box, const char* keys) {
    // The focus is set as a click would set it, and then the text is typed anew.
    box->setFocus(Qt::MouseFocusReason);
    retype(box, keys);
  }
  // An access key, where the focus is; its button clicks once its press is shown.
  void altKey(Qt::Key key, QPushButton& button) {
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    // Waits until the button is no longer down, so its click has been delivered before the test
    // checks anything.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isDown(); }));
  }
};

TEST_F(SettingsKeysTest, TabAndShiftTabLeaveABoxExactlyAsAClickAwayDoes) {
  FrmMain& w = frmMain();
  // Tab after 30 stores 30 × 60 = 1800 seconds with no box.
  typeInto(w.cmbInterval, "30");
  QTest::keyClick(w.cmbInterval, Qt::Key_Tab);
  EXPECT_FALSE(focusIsIn(w.cmbInterval));
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "1800");
  EXPECT_TRUE(boxes.empty());

  // Out of range: the range message, and the focus goes back into the box.
  typeInto(w.cmbInterval, "1441");
  QTest::keyClick(w.cmbInterval, Qt::Key_Tab);
  ASSERT_EQ(boxTexts(), std::vector<std::string>{"Invalid value.  Please enter a value between 15 and 1440"});
  EXPECT_TRUE(focusIsIn(w.cmbInterval));
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "1800");
  retype(w.cmbInterval, "45");
  QTest::keyClick(w.cmbInterval, Qt::Key_Tab);
  EXPECT_FALSE(focusIsIn(w.cmbInterval));
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "2700");

  // A box full to its seven characters is left by keyboard too.
  boxes.clear();
  // The seven characters 0000012 are read as 12 hours and stored as 12 × 60 = 720 minutes, and
  // Shift+Tab leaves the full box.
  typeInto(w.cmbTestInterval, "0000012");
  QTest::keyClick(w.cmbTestInterval, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(focusIsIn(w.cmbTestInterval));
  EXPECT_EQ(stored("TESTCALLINTERVALINMINUTES"), "720");

  // Ctrl+Q as the last keystroke before Tab keeps the long retention range.
  typeInto(w.cmbRetention, "4000");
  QTest::keyClick(w.cmbRetention, Qt::Key_Q, Qt::ControlModifier);
  QTest::keyClick(w.cmbRetention, Qt::Key_Tab);
  EXPECT_FALSE(focusIsIn(w.cmbRetention));
  EXPECT_EQ(stored("DATARETENTIONINHOURS"), "4000");
  EXPECT_TRUE(boxes.empty());
}

// An access key clicks its button with the focus still in the box: the run
// and the service act on the folder the box shows, or on none.
TEST_F(SettingsKeysTest, AccessKeysActOnTheFolderTheBoxShows) {
  FrmMain& w = frmMain();
  // inForce is the stored path that the box must show again after the refused start.
  const std::string inForce = stored("DEFAULTMVLOGPATH");
  const fs::path typed = test.folder() / "typed";
  w.txtLogLocation->setFocus();
  w.txtLogLocation->clear();
  QTest::keyClicks(w.txtLogLocation, QString::fromStdString(typed.string()));
  {
    // While another connection holds the database, Alt+S gives one box, runs no command and puts
    // the stored path back in the box.
    db::Connection service = holdDatabase();
    altKey(Qt::Key_S, *w.cmdStartService);
  }
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(w.txtLogLocation->text().toStdString(), inForce);

  program().gatewayNotInstalled = true;
  fs::create_directories(typed);
  // One trace line, stamped an hour before the test clock; the trace folder is then removed so
  // that only the typed folder holds a trace file.
  test::writeFile(typed / "MVLOG.001", clock.addHours(-1).toTraceStamp() + ".000 00000000 Line 2: Trace event\r\n");
  fs::remove_all(test.traceFolder());
  w.txtLogLocation->clear();
  QTest::keyClicks(w.txtLogLocation, QString::fromStdString(typed.string()));
  // Alt+A clicks Load, which stores the typed folder and loads its one event.
  altKey(Qt::Key_A, *w.cmdLoad);
  EXPECT_EQ(stored("DEFAULTMVLOGPATH"), typed.string());
  EXPECT_EQ(test.rows("select count(*) from events"), std::vector<std::string>{"1"});
  EXPECT_EQ(program().statusMessage, "Processing complete.");
}

// The preset lists never complete typed digits: 18 is not the preset 180.
TEST_F(SettingsKeysTest, WhatIsTypedIsWhatIsStored) {
  FrmMain& w = frmMain();
  // 18 is stored as 18 × 60 = 1080 seconds rather than the preset 180, and 14 is below 15, so it
  // is refused.
  typeInto(w.cmbInterval, "18");
  QTest::keyClick(w.cmbInterval, Qt::Key_Tab);
  EXPECT_EQ(stored("PROCESSINTERVALINSECONDS"), "1080");
  typeInto(w.cmbInterval, "14");
  QTest::keyClick(w.cmbInterval, Qt::Key_Tab);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Invalid value.  Please enter a value between 15 and 1440"});
}

TEST_F(SettingsKeysTest, DeleteBackspaceArrowsAndTheClipboardEditAsInAnyTextBox) {
  FrmMain& w = frmMain();
  for (QComboBox* box : {w.cmbInterval, w.cmbTestInterval, w.cmbRetention}) {
    const std::string name = box->objectName().toStdString();
    // Home then Delete removes the 1. End, Left and Backspace remove the 6, Right moves past the
    // 7, and 8 is added at the end, giving 234578.
    typeInto(box, "1234567");
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(text(box), "234567") << name;
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Left);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(text(box), "23457") << name;
    QTest::keyClick(box, Qt::Key_Right);
    QTest::keyClick(box, Qt::Key_8);
    EXPECT_EQ(text(box), "234578") << name;

    // Ctrl+A and Ctrl+C copy the whole text, Ctrl+X empties the box, Ctrl+V pastes 48 and Ctrl+Z
    // undoes the paste; none of these keys brings up the numeric-only box.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "234578") << name;
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(box), "") << name;
    QGuiApplication::clipboard()->setText(QStringLiteral("48"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(box), "48") << name;
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(box), "") << name;
    EXPECT_TRUE(boxes.empty()) << name << ": " << (boxes.empty() ? "" : boxes[0].text);
  }
  // A typed character other than a digit still meets the filter.
  QTest::keyClick(w.cmbRetention, Qt::Key_Minus);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Enter numeric values only."});
}

}  // namespace
}  // namespace travik
