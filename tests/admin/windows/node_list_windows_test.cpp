// The test-call and event-log notification settings windows: their node
// lists filled from a real gateway data source and the exclusion tables,
// the move commands, saving, placing and cancelling test calls, and the
// three threshold boxes.
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/models/node_lists.h"
#include "admin/widgets/window_geometry.h"
#include "admin/windows/frm_event_viewer.h"
#include "admin/windows/frm_test_calls.h"
#include "processing/runtime/application_parameters.h"
#include "tests/admin/console_fixture.h"
#include "tests/support/gateway_dsn.h"

namespace travik {
namespace {

using Texts = std::vector<std::string>;

class NodeListWindowTest : public test::ConsoleFixture {
 protected:
  // The gateway data source lives under the test folder. Pointing program() at its name makes the
  // windows read nodes from it.
  NodeListWindowTest() : gateway(test.folder() / "odbc") {
    connect();
    test.openLog();
    program().gatewayDataSource = gateway.name();
  }

  // Inserts into the gateway's node table in the given order. Duplicates are kept, so a serial can
  // be listed twice.
  void addNodes(const Texts& serials) {
    auto insert = gateway.db().prepare("insert into octelnode (serialno) values (?1)");
    for (const auto& serial : serials) insert.bind(1, serial).run();
  }
  // Writes to the console's own database. The table name is concatenated into the SQL, and the
  // tests pass only literal table names.
  void storeExclusions(const char* table, const Texts& serials) {
    auto insert = program().db.prepare(std::string("insert into ") + table + " (serialno) values (?1)");
    for (const auto& serial : serials) insert.bind(1, serial).run();
  }
  Texts exclusionRows(const char* table) { return test.rows(std::string("select serialno from ") + table); }
  // Sorted by serial, so comparisons do not depend on the order in which calls were scheduled.
  Texts pendingTestCalls() { return rowsOf(gateway.db(), "select serialno from directory order by serialno"); }
  static Texts rowsOf(db::Connection& db, const char* sql) {
    Texts rows;
    auto query = db.prepare(sql);
    while (query.step()) rows.push_back(query.getText(0));
    return rows;
  }
  // A double-click as the window system delivers it: press, release, double-click, release.
  static void doubleClick(QTreeWidget* list, QPoint at) {
    QWidget* viewport = list->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      // The buttons field gives the state after the event: left held for a press or double-click,
      // no button after a release. The position is in viewport coordinates and is mapped to global
      // coordinates.
      const bool down = type != QEvent::MouseButtonRelease;
      QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QCoreApplication::sendEvent(viewport, &event);
    }
  }
  // Adds to the current selection without clearing it. An ASSERT failure here returns only from
  // this helper, so the calling test continues.
  static void select(QTreeWidget* list, std::initializer_list<int> rows) {
    for (int row : rows) {
      QTreeWidgetItem* item = list->topLevelItem(row);
      ASSERT_NE(item, nullptr) << "no row " << row;
      item->setSelected(true);
    }
  }

  // Opens the window through the main window's menu action so the window's own loading runs. The
  // console hands back the same instance each time, which lets later tests keep using an earlier
  // reference.
  FrmTestCalls& openTestCalls() {
    frmMain().mnuOptionsTestCalls->trigger();
    return console->frmTestCalls();
  }
  FrmEventViewer& openEventViewer() {
    frmMain().mnuOptionsEventViewer->trigger();
    return console->frmEventViewer();
  }

  test::GatewayDsn gateway;
};

TEST_F(NodeListWindowTest, TestCallListsFollowTheGatewayAndTheStoredExclusions) {
  // Worked trace: 200 is excluded and found twice in the gateway; 999 matches nothing; lower-case
  // abc does not match ABC; 100 is excluded. So the exclude list reads 200, 200, 100, following
  // the stored table's order, and the include list keeps ABC and 300 in gateway order.
  addNodes({"100", "ABC", "200", "300", "200"});
  // Matching is exact; a row for a node the gateway does not know shows nowhere.
  storeExclusions("excludeFromTestCalls", {"200", "999", "abc", "100"});
  FrmTestCalls& w = openTestCalls();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle().toStdString(), "Test Calls");
  EXPECT_EQ(w.lstInclude->headerItem()->text(0).toStdString(), "Include Node Serial Numbers");
  EXPECT_EQ(w.lstExclude->headerItem()->text(0).toStdString(), "Exclude Node Serial Numbers");
  EXPECT_EQ(w.lblTC->text().toStdString(),
            "Octel Nodes for the serial numbers listed below are configured on the Varnel server.  Those displayed "
            "in the left panel will be included in the generation of test calls when executed.");
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"ABC", "300"}));
  // The node listed twice moves twice on its one row.
  EXPECT_EQ(nodesOf(*w.lstExclude), (Texts{"200", "200", "100"}));
  EXPECT_TRUE(boxes.empty());

  // Saving writes the right-hand list as shown, duplicates included. It waits once through the
  // recorded sleep of 1000 and leaves the window open.
  w.cmdTCSave->click();
  EXPECT_EQ(exclusionRows("excludeFromTestCalls"), (Texts{"200", "200", "100"}));
  EXPECT_EQ(sleeps, std::vector<int>{1000});
  EXPECT_TRUE(w.isVisible());
}

TEST_F(NodeListWindowTest, TheMoveCommandsKeepTheOrderAndIgnoreEmptySelections) {
  addNodes({"A", "B", "C", "D", "E"});
  FrmTestCalls& w = openTestCalls();
  // Nothing selected, or nothing to move: nothing changes.
  w.cmdExclude->click();
  w.cmdIncludeAll->click();
  w.cmdInclude->click();
  // The point (5, 5) is over the empty exclude list, so the double-click finds no item.
  doubleClick(w.lstExclude, QPoint(5, 5));
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"A", "B", "C", "D", "E"}));
  EXPECT_TRUE(nodesOf(*w.lstExclude).empty());

  // Enter moves every selected item, in list order, to the end of the other list.
  select(w.lstInclude, {3, 0, 2});
  // Rows 3, 0 and 2 are D, A and C. They move as A, C, D because list order wins over selection
  // order.
  QTest::keyClick(w.lstInclude, Qt::Key_Return);
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"B", "E"}));
  EXPECT_EQ(nodesOf(*w.lstExclude), (Texts{"A", "C", "D"}));

  // Ctrl+A selects every item and Esc clears the selection.
  QTest::keyClick(w.lstExclude, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.lstExclude->selectedItems().size(), 3);
  QTest::keyClick(w.lstExclude, Qt::Key_Escape);
  EXPECT_TRUE(w.lstExclude->selectedItems().empty());

  // A double-click moves the item under the pointer.
  QTreeWidgetItem* c = w.lstExclude->topLevelItem(1);
  // Row 1 of the exclude list is C, which is appended to the include list after B and E.
  doubleClick(w.lstExclude, w.lstExclude->visualItemRect(c).center());
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"B", "E", "C"}));
  EXPECT_EQ(nodesOf(*w.lstExclude), (Texts{"A", "D"}));

  // Row 1 of the include list is now E.
  select(w.lstInclude, {1});
  w.cmdExclude->click();
  EXPECT_EQ(nodesOf(*w.lstExclude), (Texts{"A", "D", "E"}));
  w.cmdExcludeAll->click();
  EXPECT_TRUE(nodesOf(*w.lstInclude).empty());
  // Exclude All appends B then C, keeping the include list's order.
  EXPECT_EQ(nodesOf(*w.lstExclude), (Texts{"A", "D", "E", "B", "C"}));
  w.cmdIncludeAll->click();
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"A", "D", "E", "B", "C"}));
}

TEST_F(NodeListWindowTest, CloseDiscardsMovesAndSaveAndExitStoresThem) {
  addNodes({"A", "B"});
  storeExclusions("excludeFromTestCalls", {"B"});
  FrmTestCalls& w = openTestCalls();
  w.cmdIncludeAll->click();
  // Cancel hides the window without storing anything. Reopening reloads the table, so the earlier
  // move is gone.
  w.cmdCancel->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(exclusionRows("excludeFromTestCalls"), Texts{"B"});
  openTestCalls();
  EXPECT_EQ(nodesOf(*w.lstExclude), Texts{"B"});

  // Saving an empty right list empties the table.
  w.cmdIncludeAll->click();
  // Exit stores the lists and then hides the window. An empty right-hand list leaves the table
  // empty.
  w.cmdExit->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(exclusionRows("excludeFromTestCalls").empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NodeListWindowTest, PlacingTestCallsStoresTheListsFirst) {
  addNodes({"100", "200", "300"});
  FrmTestCalls& w = openTestCalls();
  select(w.lstInclude, {1});
  w.cmdExclude->click();
  // Placing test calls first stores the exclusions and then schedules a call for each included
  // node, 100 and 300, in the gateway's directory table.
  w.cmdInitiateTestCalls->click();
  EXPECT_EQ(exclusionRows("excludeFromTestCalls"), Texts{"200"});
  EXPECT_EQ(pendingTestCalls(), (Texts{"100", "300"}));
  EXPECT_EQ(boxTexts(), Texts{"Test calls scheduled successfully."});

  // Cancel on the question changes nothing; OK removes the pending calls.
  boxes.clear();
  // The queued Cancel answers the first question. The second click's question is answered with
  // whatever the fixture gives when nothing is queued, and that answer empties the pending calls.
  answers = {MessageResult::Cancel};
  w.cmdCancelPendingTestCalls->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "This will cancel all pending test calls.\r\n\r\nClick 'OK' to confirm this action, or 'Cancel' to "
            "abort.");
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(pendingTestCalls(), (Texts{"100", "300"}));
  w.cmdCancelPendingTestCalls->click();
  EXPECT_TRUE(pendingTestCalls().empty());
  EXPECT_EQ(boxes.back().text, "Pending test calls have been canceled.");
}

TEST_F(NodeListWindowTest, WithoutTheGatewayBothListsStayEmpty) {
  program().gatewayDataSource = "travik-test-no-such-dsn";
  storeExclusions("excludeFromTestCalls", {"100"});
  FrmTestCalls& w = openTestCalls();
  // A data source that cannot be opened gives two boxes: the error report naming the procedure,
  // with no icon, followed by the information message. The message is also set as the program's
  // status.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find(") in procedure updateTCForm() of Form frmTestCalls"), std::string::npos);
  EXPECT_EQ(boxes[0].icon, MessageIcon::None);
  EXPECT_EQ(boxes[1].text, "There are no Octel Nodes configured.");
  EXPECT_EQ(boxes[1].icon, MessageIcon::Information);
  EXPECT_EQ(program().statusMessage, "There are no Octel Nodes configured.");
  // The failure is counted once as handled, but the procedure name is not written to the activity
  // log.
  EXPECT_EQ(program().handledErrorCount, 1);
  EXPECT_EQ(activityLog().find("updateTCForm"), std::string::npos);
  EXPECT_EQ(w.lstInclude->topLevelItemCount(), 0);
  EXPECT_EQ(w.lstExclude->topLevelItemCount(), 0);

  // A gateway without nodes: the message alone.
  program().gatewayDataSource = gateway.name();
  boxes.clear();
  openTestCalls();
  EXPECT_EQ(boxTexts(), Texts{"There are no Octel Nodes configured."});
  EXPECT_EQ(w.lstExclude->topLevelItemCount(), 0);
}

TEST_F(NodeListWindowTest, ASaveThatCannotWriteKeepsTheStoredListAndActsOnNothing) {
  addNodes({"A", "B"});
  storeExclusions("excludeFromTestCalls", {"A"});
  FrmTestCalls& w = openTestCalls();
  w.show();
  select(w.lstInclude, {0});
  w.cmdExclude->click();
  // The returned connection keeps a transaction open, which the later ROLLBACK ends, so writes
  // through the program's connection fail while it is held.
  db::Connection service = holdDatabase();
  for (QPushButton* button : {w.cmdTCSave, w.cmdInitiateTestCalls, w.cmdExit}) button->click();
  service.exec("ROLLBACK");
  EXPECT_NE(boxes.at(0).text.find("in procedure saveTCUpdates() of Form frmTestCalls"), std::string::npos);
  // Save, Initiate and Exit each fail while the database is held. Placing calls reports that
  // nothing was scheduled, Exit leaves the window open, and the stored list stays A.
  EXPECT_EQ(boxes.at(2).text, "No test calls have been scheduled: the list of Octel Nodes to call could not be saved.");
  EXPECT_TRUE(pendingTestCalls().empty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(exclusionRows("excludeFromTestCalls"), Texts{"A"});
  // Once the transaction ends, the same list saves, and B joins A.
  w.cmdTCSave->click();
  EXPECT_EQ(exclusionRows("excludeFromTestCalls"), (Texts{"A", "B"}));
}

TEST_F(NodeListWindowTest, TheSettingsWindowsKeepTheirMinimumSizesAndGrowTheListsInHeight) {
  addNodes({"A"});
  FrmTestCalls& calls = openTestCalls();
  const TwipScale s = twipScale(calls);
  calls.resize(100, 100);
  QCoreApplication::processEvents();
  // Each window's outer frame is held at its minimum: 9075 by 3750 twips for test calls, and 9465
  // by 5070 for the event viewer.
  EXPECT_GE(calls.frameGeometry().width(), s.xAtLeast(9075));
  EXPECT_GE(calls.frameGeometry().height(), s.yAtLeast(3750));
  const int listWidth = calls.lstInclude->width();
  calls.resize(calls.width(), 400);
  QCoreApplication::processEvents();
  // The window's outer height counts, frame included.
  const int callsTwips = s.twipsY(calls.frameGeometry().height());
  // Worked example: a 6000-twip frame gives a node frame of 6000 - 555 = 5445, and lists of 5445 -
  // 1080 = 4365. Only the height changes; the list width stays as it was.
  EXPECT_EQ(calls.frmTC->height(), s.y(callsTwips - 555));
  EXPECT_EQ(calls.lstInclude->height(), s.y(callsTwips - 555 - 1080));
  EXPECT_EQ(calls.lstExclude->height(), calls.lstInclude->height());
  EXPECT_EQ(calls.lstInclude->width(), listWidth);

  FrmEventViewer& viewer = openEventViewer();
  viewer.resize(100, 100);
  QCoreApplication::processEvents();
  EXPECT_GE(viewer.frameGeometry().width(), s.xAtLeast(9465));
  EXPECT_GE(viewer.frameGeometry().height(), s.yAtLeast(5070));
  viewer.resize(viewer.width(), 500);
  QCoreApplication::processEvents();
  const int viewerTwips = s.twipsY(viewer.frameGeometry().height());
  // The viewer uses its own offsets: the frame is 1455 twips shorter than the window, and the
  // lists a further 1500 shorter.
  EXPECT_EQ(viewer.frmEV->height(), s.y(viewerTwips - 1455));
  EXPECT_EQ(viewer.lstInclude->height(), s.y(viewerTwips - 1455 - 1500));
  EXPECT_EQ(program().handledErrorCount, 0);
}

// ---- Event-log notification ----

TEST_F(NodeListWindowTest, TheEventViewerListsEndWithTheUnknownNode) {
  addNodes({"300", "100"});
  FrmEventViewer& w = openEventViewer();
  EXPECT_EQ(w.windowTitle().toStdString(), "Event Viewer Notification");
  // The gateway's order is kept (300 before 100), and the event viewer appends its own Unknown
  // item after the nodes.
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"300", "100", "Unknown"}));
  EXPECT_TRUE(nodesOf(*w.lstExclude).empty());
  EXPECT_TRUE(boxes.empty());

  // Unknown can be excluded like a gateway node. It is then placed on the right on the next
  // opening.
  storeExclusions("excludefromeventviewer", {"Unknown"});
  openEventViewer();
  EXPECT_EQ(nodesOf(*w.lstInclude), (Texts{"300", "100"}));
  EXPECT_EQ(nodesOf(*w.lstExclude), Texts{"Unknown"});
  w.cmdEVSave->click();
  EXPECT_EQ(exclusionRows("excludefromeventviewer"), Texts{"Unknown"});
  // The other window's table is not touched.
  EXPECT_TRUE(exclusionRows("excludeFromTestCalls").empty());
}

TEST_F(NodeListWindowTest, WithoutGatewayNodesThereIsNoUnknownItem) {
  // With no gateway nodes, the only output is the information message, and Unknown is not added.
  FrmEventViewer& w = openEventViewer();
  EXPECT_EQ(boxTexts(), Texts{"There are no Octel Nodes configured."});
  EXPECT_EQ(w.lstInclude->topLevelItemCount(), 0);
}

class ThresholdBoxTest : public NodeListWindowTest {
 protected:
  // Opens the event viewer and clears any boxes from opening, so each test sees only the boxes its
  // own input raises.
  ThresholdBoxTest() : w(openEventViewer()) { boxes.clear(); }

  // Returns "<missing>" when no row exists, so an absent parameter is told apart from an empty
  // value. The property is spliced into the SQL, and only literal names are passed.
  std::string stored(const char* property) {
    const auto rows =
        test.rows(std::string("select value from applicationparameters where property = '") + property + "'");
    return rows.empty() ? "<missing>" : rows.front();
  }
  // Empties the box, types the keys, then sends a tab focus-out, which is when the box validates
  // and stores its value.
  void enter(QComboBox* box, const char* keys) {
    box->setEditText(QString());
    QTest::keyClicks(box, QString::fromLatin1(keys));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &out);
  }
  // The focus may rest on the combo box or on its embedded line edit, and both count as inside the
  // box.
  bool focusIsIn(QComboBox* box) { return w.focusWidget() == box || w.focusWidget() == box->lineEdit(); }

  FrmEventViewer& w;
};

TEST_F(ThresholdBoxTest, TheBoxesShowTheSettingsAndRefuseValuesOutOfRange) {
  EXPECT_EQ(w.cmbWarningThreshold->currentText().toStdString(), "3");
  EXPECT_EQ(w.cmbErrorThreshold->currentText().toStdString(), "5");
  EXPECT_EQ(w.cmbErrorInterval->currentText().toStdString(), "24");
  // The interval box offers nine preset entries.
  EXPECT_EQ(w.cmbErrorInterval->count(), 9);

  const std::string thresholdLimits = "Invalid value.  Please enter a value between 1 and 99";
  const std::string intervalLimits = "Invalid value.  Please enter a value between 1 and 336";
  // 0 and 100 lie just outside 1 to 99. A refused warning threshold raises one exclamation box and
  // keeps the focus in that box.
  for (const char* refused : {"0", "100"}) {
    boxes.clear();
    enter(w.cmbWarningThreshold, refused);
    ASSERT_EQ(boxes.size(), 1u) << refused;
    EXPECT_EQ(boxes[0].text, thresholdLimits);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
    EXPECT_TRUE(focusIsIn(w.cmbWarningThreshold));
    boxes.clear();
    enter(w.cmbErrorThreshold, refused);
    EXPECT_EQ(boxTexts(), Texts{thresholdLimits});
  }
  // 0 and 337 lie just outside the interval's range of 1 to 336.
  for (const char* refused : {"0", "337"}) {
    boxes.clear();
    enter(w.cmbErrorInterval, refused);
    EXPECT_EQ(boxTexts(), Texts{intervalLimits});
  }
  // None of the refused entries reached the database.
  EXPECT_EQ(stored("WARNINGTHRESHOLD"), "3");
  EXPECT_EQ(stored("ERRORTHRESHOLD"), "5");
  EXPECT_EQ(stored("ERRORINTERVALINHOURS"), "24");

  boxes.clear();
  // 336, the interval's upper bound, is accepted and stored.
  enter(w.cmbErrorInterval, "336");
  EXPECT_EQ(stored("ERRORINTERVALINHOURS"), "336");
  // Stored as typed; the setting reads the number.
  enter(w.cmbWarningThreshold, "007");
  EXPECT_EQ(stored("WARNINGTHRESHOLD"), "007");
  EXPECT_EQ(program().settings.warningThreshold, 7);
  // The thresholds are not compared with each other.
  enter(w.cmbErrorThreshold, "2");
  EXPECT_EQ(stored("ERRORTHRESHOLD"), "2");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ThresholdBoxTest, AThresholdThatCannotBeStoredGivesWayToTheOneInForce) {
  db::Connection service = holdDatabase();
  // The store fails while the database is held, so the box shows the threshold in force (3)
  // instead of the typed 7.
  enter(w.cmbWarningThreshold, "7");
  EXPECT_EQ(w.cmbWarningThreshold->currentText().toStdString(), "3");
}

TEST_F(ThresholdBoxTest, AnEmptiedBoxIsStoredAgainAndAnEighthCharacterCannotBeTyped) {
  // An emptied interval box returns to the value in force, 24, and that value is stored again.
  w.cmbErrorInterval->setEditText(QString());
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(w.cmbErrorInterval, &out);
  EXPECT_EQ(w.cmbErrorInterval->currentText().toStdString(), "24");
  EXPECT_EQ(stored("ERRORINTERVALINHOURS"), "24");

  w.cmbWarningThreshold->setEditText(QString());
  QTest::keyClicks(w.cmbWarningThreshold, QStringLiteral("12345678"));
  // The box takes at most seven characters, so the eighth key is dropped.
  EXPECT_EQ(w.cmbWarningThreshold->currentText().toStdString(), "1234567");
  // A letter is refused at the key with the numeric message, not the range message.
  QTest::keyClick(w.cmbWarningThreshold, Qt::Key_X);
  EXPECT_EQ(boxTexts(), Texts{"Enter numeric values only."});

  // Pasted text is refused like a number out of range.
  boxes.clear();
  // setEditText bypasses the key filter, so only the focus-out check catches "5x", using the range
  // message. The stored 5 stays.
  w.cmbErrorThreshold->setEditText(QStringLiteral("5x"));
  QCoreApplication::sendEvent(w.cmbErrorThreshold, &out);
  EXPECT_EQ(boxTexts(), Texts{"Invalid value.  Please enter a value between 1 and 99"});
  EXPECT_EQ(stored("ERRORTHRESHOLD"), "5");
}

// Escape is Close: a refused value keeps the focus in its box and the window open.
TEST_F(ThresholdBoxTest, EscapeWithARefusedValueKeepsTheWindowOpen) {
  // The window is made active so that focus and key presses reach the box.
  QApplication::setActiveWindow(&w);
  w.cmbWarningThreshold->setFocus();
  w.cmbWarningThreshold->setEditText(QString());
  QTest::keyClicks(w.cmbWarningThreshold, QStringLiteral("100"));
  QTest::keyClick(w.cmbWarningThreshold, Qt::Key_Escape);
  EXPECT_EQ(boxTexts(), Texts{"Invalid value.  Please enter a value between 1 and 99"});
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(focusIsIn(w.cmbWarningThreshold));
}

TEST_F(ThresholdBoxTest, SavingTheListLeavesTheThresholdsAndAnOpeningShowsThoseInForce) {
  // The 8 is typed but never validated by a focus-out, so saving the list does not store it.
  w.cmbWarningThreshold->setEditText(QStringLiteral("8"));
  w.cmdEVSave->click();
  EXPECT_EQ(stored("WARNINGTHRESHOLD"), "3");
  // The error threshold is changed directly in the database. After Cancel, reopening the window
  // shows the 9 now in force and the unchanged stored 3.
  setApplicationParameter(program(), parameter::kErrorThreshold, "9");
  w.cmdCancel->click();
  openEventViewer();
  EXPECT_EQ(w.cmbErrorThreshold->currentText().toStdString(), "9");
  EXPECT_EQ(w.cmbWarningThreshold->currentText().toStdString(), "3");
}

TEST_F(ThresholdBoxTest, DeleteAndBackspaceEditAFullBoxWithoutTheNumericMessage) {
  QComboBox* box = w.cmbWarningThreshold;
  box->setEditText(QString());
  QTest::keyClicks(box, QStringLiteral("1234567"));
  // Backspace and Delete edit a box already at seven characters without raising the numeric
  // message.
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->currentText().toStdString(), "123456");
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->currentText().toStdString(), "23456");
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace travik
