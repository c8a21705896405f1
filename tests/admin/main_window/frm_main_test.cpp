// The main window as it stands: its controls and menus, loading, resizing,
// the exits and the help page.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <functional>

#include "admin/widgets/window_geometry.h"
#include "admin/windows/frm_about.h"
#include "admin/windows/frm_auto_shutdown.h"
#include "admin/windows/frm_event_viewer.h"
#include "admin/windows/frm_help.h"
#include "admin/windows/frm_reset_error_counts.h"
#include "admin/windows/frm_test_calls.h"
#include "processing/runtime/application_parameters.h"
#include "tests/admin/console_fixture.h"

namespace travik {
namespace {

using test::ConsoleFixture;

// Each caption is compared only when control returns a non-null pointer, so this test checks
// captions for controls that resolve. Whatever control itself does about a name that is missing or
// of another type is left to that helper. The streamed name identifies which entry failed.
TEST_F(ConsoleFixture, EveryControlOfTheMainWindowCarriesItsNameAndCaption) {
  FrmMain& w = frmMain();
  EXPECT_EQ(w.windowTitle().toStdString(), kProductFullName);
  // An ampersand marks the letter Qt underlines as the Alt-key mnemonic, so the expected texts
  // keep it. The two save buttons share one caption and are told apart only by name.
  const std::map<std::string, std::string> buttons = {{"cmdExit", "E&xit"},
                                                      {"cmdUpdateGridFilters", "Appl&y"},
                                                      {"cmdShowAll", "Sho&w All"},
                                                      {"cmdInstallService", "&Install Service"},
                                                      {"cmdUninstallService", "&Uninstall Service"},
                                                      {"cmdStartService", "&Start Service"},
                                                      {"cmdStopService", "Stop Servi&ce"},
                                                      {"cmdSaveCallsGrid", "Save to file"},
                                                      {"cmdSaveErrorsGrid", "Save to file"},
                                                      {"cmdViewCallDetail", "View Call Detail fo&r selected call"},
                                                      {"cmdViewTasks", "View Tas&ks for selected call"},
                                                      {"cmdViewPerLine", "View Line &totals"},
                                                      {"cmdViewPerOctel", "View &Node totals"},
                                                      {"cmdBrowseForLog", "&Browse"},
                                                      {"cmdBrowseForOutputLocation", "Brows&e"},
                                                      {"cmdLoad", "Process Call Dat&a"},
                                                      {"cmdDumpCsv", "Dump data to CS&V"}};
  for (const auto& [name, caption] : buttons) {
    auto* b = control<QPushButton>(w, name.c_str());
    if (b) {
      EXPECT_EQ(b->text().toStdString(), caption) << name;
    }
  }
  const std::map<std::string, std::string> frames = {{"frmDataRange", "Filter Call and Error grids"},
                                                     {"frmService", "Service"},
                                                     {"frmGeneral", "Database retention"},
                                                     {"frmSelection", "Selection"},
                                                     {"frmFileLocations", "File Locations"},
                                                     {"frmProcess", "Process"}};
  for (const auto& [name, caption] : frames) {
    auto* f = control<QGroupBox>(w, name.c_str());
    if (f) {
      EXPECT_EQ(f->title().toStdString(), caption) << name;
    }
  }
  // Labels, edits, date pickers, grids, the check box and the progress bar are only looked up by
  // name and type here; their texts are not compared.
  for (const char* name :
       {"lblRange1", "lblRange2", "lblInterval1", "lblInterval2", "lblTestInterval1", "lblTestInterval2",
        "lblRetention1", "lblCalls", "lblErrors", "lblLogLocation", "lblOutputPath"})
    control<QLabel>(w, name);
  for (const char* name : {"txtLogLocation", "txtOutputPath", "txtProgress"}) control<QLineEdit>(w, name);
  for (const char* name : {"dtpStartRange", "dtpEndRange"}) control<QDateTimeEdit>(w, name);
  for (const char* name : {"flxCalls", "flxErrors"}) control<QTableView>(w, name);
  control<QCheckBox>(w, "chkTestCalls");
  control<QProgressBar>(w, "ProgressBar");

  // Collects a combo box's item texts in list order. A null box yields an empty vector, which then
  // fails the preset comparisons below.
  auto presets = [&](const char* name) {
    std::vector<std::string> items;
    if (auto* box = control<QComboBox>(w, name))
      for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
  };
  // The interval presets are in minutes. The load test shows this: 90 stored seconds display as
  // 1.5.
  EXPECT_EQ(presets("cmbInterval"),
            (std::vector<std::string>{"15", "30", "45", "60", "90", "120", "180", "360", "720", "1440"}));
  // The test-call and retention boxes share one hour list. The test interval is stored in minutes
  // and shown in hours.
  const std::vector<std::string> hours = {"1", "2", "3", "4", "6", "8", "12", "24", "48", "72", "96", "120"};
  EXPECT_EQ(presets("cmbTestInterval"), hours);
  EXPECT_EQ(presets("cmbRetention"), hours);

  const std::map<std::string, std::string> menus = {
      {"mnuFile", "&File"}, {"mnuOptions", "O&ptions"}, {"mnuHelp", "&Help"}};
  for (const auto& [name, caption] : menus) {
    auto* m = control<QMenu>(w, name.c_str());
    if (m) {
      EXPECT_EQ(m->title().toStdString(), caption);
    }
  }
  // Menu items are QActions, so their text is compared rather than a title. Only the Help items
  // carry mnemonics.
  const std::map<std::string, std::string> items = {{"mnuFileExit", "Exit"},
                                                    {"mnuOptionsEventViewer", "Event Viewer Notification"},
                                                    {"mnuOptionsTestCalls", "Test Calls"},
                                                    {"mnuOptionsResetErrorCounts", "Reset communication error counts"},
                                                    {"mnuOptionsPurgeEventData", "Purge Event Data"},
                                                    {"mnuHelpViewHelp", "&View Help"},
                                                    {"mnuHelpCheckForUpdatedVersion", "&Check for updated version"},
                                                    {"mnuHelpAbout", "&About"}};
  for (const auto& [name, caption] : items) {
    auto* a = control<QAction>(w, name.c_str());
    if (a) {
      EXPECT_EQ(a->text().toStdString(), caption);
    }
  }
}

// Each test starts connected to the console's database.
class MainWindowTest : public ConsoleFixture {
 protected:
  MainWindowTest() { connect(); }
  // Updates an existing parameter row, so a property with no row is left unchanged. It then
  // re-reads the parameters so that program()'s settings match the database before the window
  // loads.
  void store(const char* property, const std::string& value) {
    auto update = program().db.prepare("update applicationparameters set value = ?1 where property = ?2");
    update.bind(1, value).bind(2, property).run();
    getApplicationParameter(program());
  }
};

// Stored values are converted to display units. The interval 90 s / 60 gives 1.5 minutes. The test
// interval 20160 min / 60 gives 336 hours. Retention is already in hours and shows 120. AUTOTEST
// "True" checks the box. Both path boxes show the fixture's folders because those folders exist.
TEST_F(MainWindowTest, LoadingShowsTheSettingsInTheOperatorsUnits) {
  store("PROCESSINTERVALINSECONDS", "90");
  store("TESTCALLINTERVALINMINUTES", "20160");
  store("DATARETENTIONINHOURS", "120");
  store("AUTOTEST", "True");
  FrmMain& w = frmMain();
  w.formLoad();
  EXPECT_EQ(w.cmbInterval->currentText().toStdString(), "1.5");
  EXPECT_EQ(w.cmbTestInterval->currentText().toStdString(), "336");
  EXPECT_EQ(w.cmbRetention->currentText().toStdString(), "120");
  EXPECT_TRUE(w.chkTestCalls->isChecked());
  EXPECT_EQ(w.txtLogLocation->text().toStdString(), test.traceFolder().string());
  EXPECT_EQ(w.txtOutputPath->text().toStdString(), test.outputFolder().string());
  // Both ranges start one day before now and end now.
  EXPECT_EQ(w.shownRangeStart, clock.addHours(-24));
  EXPECT_EQ(w.errorsRangeStart, clock.addHours(-24));
  EXPECT_EQ(w.shownRangeEnd, clock);
  EXPECT_EQ(w.errorsRangeEnd, clock);
  // The pickers show the same start and end as the stored range.
  EXPECT_EQ(w.dtpStartRange->dateTime(), QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0)));
  EXPECT_EQ(w.dtpEndRange->dateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
  // The format is month first, with a 12-hour clock: in Qt, hh followed by AP gives 12-hour hours.
  EXPECT_EQ(w.dtpStartRange->displayFormat().toStdString(), "MM/dd/yyyy hh:mm:ss AP");
}

// Both stored folders are below the test folder but never created. Loading therefore blanks each
// box, and AUTOTEST "False" unchecks test calls.
TEST_F(MainWindowTest, AFolderThatNoLongerExistsLeavesItsBoxEmpty) {
  store("DEFAULTMVLOGPATH", (test.folder() / "gone").string());
  store("DEFAULTOUTPUTPATH", (test.folder() / "gone too").string());
  store("AUTOTEST", "False");
  frmMain().formLoad();
  EXPECT_TRUE(frmMain().txtLogLocation->text().isEmpty());
  EXPECT_TRUE(frmMain().txtOutputPath->text().isEmpty());
  EXPECT_FALSE(frmMain().chkTestCalls->isChecked());
}

TEST_F(MainWindowTest, AWindowMadeTooSmallSnapsBackAndTheGridsShareTheSelectionFrame) {
  FrmMain& w = frmMain();
  w.show();
  // The scale converts between twips and this window's pixels. Every expected size below is worked
  // in twips and converted back, so the test holds at any screen density.
  const TwipScale s = twipScale(w);
  // A size far below the minimum must be pushed back up once the resize events are processed.
  w.resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(w.width(), s.xAtLeast(kMinimumWindowWidthTwips));
  EXPECT_GE(w.height(), s.yAtLeast(kMinimumWindowHeightTwips));

  w.resize(1200, 900);
  QCoreApplication::processEvents();
  // Worked example: at 13500 twips high, the selection frame is 13500 - 4020 = 9480. Each grid is
  // (9480 - 1400) / 2 = 4040. The errors label and its save button sit at 4040 + 780 = 4820. The
  // division truncates, so an odd remainder loses a twip.
  const int heightTwips = s.twipsY(w.height());
  EXPECT_EQ(w.frmSelection->height(), s.y(heightTwips - 4020));
  EXPECT_EQ(w.frmSelection->width(), s.x(s.twipsX(w.width()) - 100));
  const int gridTwips = (heightTwips - 4020 - 1400) / 2;
  EXPECT_EQ(w.flxCalls->height(), s.y(gridTwips));
  EXPECT_EQ(w.flxErrors->height(), s.y(gridTwips));
  EXPECT_EQ(w.lblErrors->y(), s.y(gridTwips + 780));
  EXPECT_EQ(w.cmdSaveErrorsGrid->y(), s.y(gridTwips + 780));
  // The calls grid keeps its place; the errors grid sits below its label.
  EXPECT_EQ(w.flxCalls->y(), s.y(480));
  // Besides the exact figures, the layout must hold together: the errors grid lies below its
  // label, ends no higher than the calls grid, and stays inside the selection frame.
  EXPECT_GT(w.flxErrors->y(), w.lblErrors->y());
  EXPECT_GE(w.flxErrors->y() + w.flxErrors->height(), w.flxCalls->y() + w.flxCalls->height());
  EXPECT_LE(w.flxErrors->y() + w.flxErrors->height(), w.frmSelection->height());
  // A layout step that failed would show up as a handled error.
  EXPECT_EQ(program().handledErrorCount, 0);
}

// The window's close event handler, reached without sending the event through
// Qt: the test's exit throws, and unwinding through Qt's own frames leaks.
struct CloseBox : FrmMain {
  using FrmMain::closeEvent;
};

// The three endings are driven in turn. The first ending closes the database and marks shutdown.
// The button and the menu item still throw ProgramEnded after it.
TEST_F(MainWindowTest, TheCloseBoxTheExitButtonAndTheFileMenuEndTheProgramInOrder) {
  test.openLog();
  // ADMINRUNNING is set to True first, so reading False at the end shows that the exit wrote it.
  setApplicationParameter(program(), parameter::kAdminRunning, "True");
  QCloseEvent close;
  FrmMain& w = frmMain();
  // Because of the using-declaration, &CloseBox::closeEvent is a pointer to a FrmMain member made
  // reachable through CloseBox. It can therefore be applied to w, a plain FrmMain, without any
  // cast.
  EXPECT_THROW((w.*&CloseBox::closeEvent)(&close), ProgramEnded);
  EXPECT_FALSE(program().db.isOpen());
  EXPECT_TRUE(program().shuttingDown);
  // The exit runs once; the other paths end the process all the same.
  EXPECT_THROW(w.cmdExit_Click(), ProgramEnded);
  EXPECT_THROW(w.mnuFileExit_Click(), ProgramEnded);
  // A fresh connection is opened because the program's own connection was closed by the exit.
  db::Connection db;
  db.open(program().databasePath().string());
  auto query = db.prepare("select value from applicationparameters where property = 'ADMINRUNNING'");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.getText(0), "False");
}

// However the console ends, the trace folder typed and never left is stored first.
class ConsoleEndTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

// Runs once for each way the console can end, selected by the test parameter.
TEST_P(ConsoleEndTest, StoresTheTypedTraceFolderFirst) {
  FrmMain& w = frmMain();
  const std::string typed = (test.folder() / "typed").string();
  // The keys are typed but focus never leaves the box, so no focus-out handling stores the path.
  // Only the ending itself can store it.
  QTest::keyClicks(w.txtLogLocation, QString::fromStdString(typed));
  console->started = true;
  FrmAutoShutdown& idle = console->frmAutoShutdown();
  QCloseEvent close;
  // The indices 0 to 3 are the File menu exit, the close box, one tick of the idle-shutdown
  // countdown, and the stop signal. This order matches the instantiation's name.
  const std::function<void()> ends[] = {[&] { w.mnuFileExit_Click(); }, [&] { (w.*&CloseBox::closeEvent)(&close); },
                                        [&] { idle.tmrSecondsUntilShutdown_Timer(); },
                                        [&] { console->endOnStopSignal(); }};
  EXPECT_THROW(ends[GetParam()](), ProgramEnded);
  // The stored path is read through a separate connection, after the ending has run.
  db::Connection db;
  db.open(program().databasePath().string());
  auto query = db.prepare("select value from applicationparameters where property = 'DEFAULTMVLOGPATH'");
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.getText(0), typed);
}

// Range(0, 4) yields the parameters 0, 1, 2 and 3, one per entry in ends.
INSTANTIATE_TEST_SUITE_P(MenuCloseBoxIdleShutdownAndStopSignal, ConsoleEndTest, ::testing::Range(0, 4));

TEST_F(MainWindowTest, ViewHelpOpensThePageBesideTheProgramsInAWindowOfItsOwn) {
  // The page is written into the test folder, which the assertions treat as the folder beside the
  // programs.
  test::writeFile(test.folder() / "TRAVIK.htm", "<html><body><h2>Console help</h2></body></html>");
  frmMain().mnuHelpViewHelp->trigger();
  FrmHelp& help = console->frmHelp();
  EXPECT_TRUE(help.isVisible());
  // The help window opens at a fixed 420 by 360 pixels.
  EXPECT_EQ(help.width(), 420);
  EXPECT_EQ(help.height(), 360);
  // Both the browser's source path and the page's rendered text are checked, so the window must
  // have loaded this exact file.
  EXPECT_EQ(help.brwHelp->source().toLocalFile().toStdString(), (test.folder() / "TRAVIK.htm").string());
  EXPECT_NE(help.brwHelp->toPlainText().toStdString().find("Console help"), std::string::npos);
}

TEST_F(MainWindowTest, ViewHelpWithoutThePageSaysSoInTheWindow) {
  frmMain().mnuHelpViewHelp->trigger();
  // No page is written here, so the window must explain itself in its own text rather than stay
  // blank.
  EXPECT_NE(console->frmHelp().brwHelp->toPlainText().toStdString().find("could not be found"), std::string::npos);
}

TEST_F(MainWindowTest, TheDeliveredHelpPageDescribesTheConsole) {
  // The page is read from the source tree through the TRAVIK_SOURCE_DIR definition, not from the
  // test folder. Each listed topic must appear in it, and a failure names the missing topic.
  const std::string page = test::readFile(std::filesystem::path(TRAVIK_SOURCE_DIR) / "data" / "files" / "TRAVIK.htm");
  for (const char* topic : {"File Locations", "Service", "Database retention", "Process Call Data", "Purge"})
    EXPECT_NE(page.find(topic), std::string::npos) << topic;
}

TEST_F(MainWindowTest, TheMenusOpenTheirWindowsTheAboutBoxModal) {
  // Each Options item must make its window visible. None of these three windows is recorded as
  // modal.
  frmMain().mnuOptionsTestCalls->trigger();
  EXPECT_TRUE(console->frmTestCalls().isVisible());
  frmMain().mnuOptionsEventViewer->trigger();
  EXPECT_TRUE(console->frmEventViewer().isVisible());
  frmMain().mnuOptionsResetErrorCounts->trigger();
  EXPECT_TRUE(console->frmResetErrorCounts().isVisible());
  frmMain().mnuHelpAbout->trigger();
  // Only the About box is opened modally, so it is the only name recorded in modalWindows.
  EXPECT_EQ(modalWindows, std::vector<std::string>{"frmAbout"});
  // Minimised, the box the console waits on would take every window with it.
  FrmAbout& about = console->frmAbout();
  // The box is shown without modality so that its window state can be changed and observed here.
  // Both minimising and maximising must fall back to the normal state.
  about.show();
  for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
    about.setWindowState(state);
    QCoreApplication::processEvents();
    EXPECT_EQ(about.windowState(), Qt::WindowNoState);
  }
}

}  // namespace
}  // namespace travik
