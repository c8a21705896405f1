/*
 * Edits when node communication errors raise Windows Event Viewer warnings and errors: two
 * thresholds and an interval in hours in three editable boxes, and which node serial numbers are
 * excluded. The boxes take their texts from the settings once, at creation. They filter keys
 * through the main window's numeric input, and store each value as an application parameter the
 * moment the box loses the focus. The two node lists are filled by updateEVForm at each opening,
 * and their entries move between them through NodeListPair. Saving rewrites the event viewer
 * exclusion table from the exclude list alone.
 */
#include "admin/windows/frm_event_viewer.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "admin/console/console.h"
#include "admin/console/main_window.h"
#include "admin/console/window_opener.h"
#include "admin/models/node_lists.h"
#include "admin/widgets/controls.h"
#include "admin/widgets/key_codes.h"
#include "admin/widgets/settings_input.h"
#include "admin/widgets/window_geometry.h"
#include "processing/runtime/application_parameters.h"
#include "processing/runtime/error_handling.h"
#include "processing/runtime/step_outcome.h"

namespace travik {

namespace {

// Names of the routines, passed with each call to the node list helpers as the place a failure is
// reported from.
constexpr const char* kUpdateEVForm = "updateEVForm() of Form frmEventViewer";
constexpr const char* kSaveEVUpdates = "saveEVUpdates() of Form frmEventViewer";

// The smallest outer window size, in twips, that formResize keeps.
constexpr int kMinimumWidthTwips = 9465;
constexpr int kMinimumHeightTwips = 5070;
// Upper limits of the boxes, whose lower limit is 1: the thresholds go up to 99 and the interval
// up to 336 hours (14 days), although the presets stop at 9 and 48.
constexpr int kMaximumThreshold = 99;
constexpr int kMaximumErrorIntervalHours = 336;

constexpr const char* kExplanation =
    "Octel Nodes for the serial numbers listed below are configured on the Varnel server.  Those displayed in the "
    "left panel will have the applicable Warning or Error message generated in the Windows Event Viewer if "
    "communication errors for this node meet or exceeed the configured threshold each time TRAVIK processes call "
    "data.";

}  // namespace

// Every control is placed in twips within its frame. The event filter on the three boxes carries
// their key presses and focus losses to the handlers below.
FrmEventViewer::FrmEventViewer(Console& console) : console_(console) {
  setObjectName(QStringLiteral("frmEventViewer"));
  setWindowTitle(QStringLiteral("Event Viewer Notification"));
  setWindowFlags(Qt::Window);

  frmEventViewerThresholds = new QGroupBox(QStringLiteral("Configure Thresholds"), this);
  frmEventViewerThresholds->setObjectName(QStringLiteral("frmEventViewerThresholds"));
  placeInTwips(frmEventViewerThresholds, 60, 60, 9195, 795);
  const QStringList oneToNine = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  lblWarningThreshold1 = makeLabel(frmEventViewerThresholds, "lblWarningThreshold1", "Generate Warning at");
  placeInTwips(lblWarningThreshold1, 120, 360, 1515, 195);
  cmbWarningThreshold = makeComboBox(frmEventViewerThresholds, "cmbWarningThreshold", oneToNine);
  placeInTwips(cmbWarningThreshold, 1680, 300, 795, 315);
  lblErrorThreshold1 = makeLabel(frmEventViewerThresholds, "lblErrorThreshold1", ", Error at");
  placeInTwips(lblErrorThreshold1, 2520, 360, 615, 195);
  cmbErrorThreshold = makeComboBox(frmEventViewerThresholds, "cmbErrorThreshold", oneToNine);
  placeInTwips(cmbErrorThreshold, 3180, 300, 795, 315);
  lblErrorInterval1 =
      makeLabel(frmEventViewerThresholds, "lblErrorInterval1", "occurrences per Octel node within most recent");
  placeInTwips(lblErrorInterval1, 4020, 360, 3315, 195);
  cmbErrorInterval =
      makeComboBox(frmEventViewerThresholds, "cmbErrorInterval", {"1", "2", "3", "4", "6", "8", "12", "24", "48"});
  placeInTwips(cmbErrorInterval, 7380, 300, 795, 315);
  lblErrorInterval2 = makeLabel(frmEventViewerThresholds, "lblErrorInterval2", "hour period.");
  placeInTwips(lblErrorInterval2, 8220, 360, 855, 195);

  frmEV = new QGroupBox(QStringLiteral("Configure list of Octel Nodes"), this);
  frmEV->setObjectName(QStringLiteral("frmEV"));
  placeInTwips(frmEV, 60, 960, 6915, 3615);
  lblEV = makeLabel(frmEV, "lblEV", kExplanation);
  lblEV->setWordWrap(true);
  placeInTwips(lblEV, 240, 360, 6495, 795);
  lstInclude = createNodeList(frmEV, "lstInclude", "Include Node Serial Numbers");
  placeInTwips(lstInclude, 240, 1320, 2700, 2115);
  cmdExclude = makeButton(frmEV, "cmdExclude", ">");
  placeInTwips(cmdExclude, 3060, 1440, 735, 375);
  cmdExcludeAll = makeButton(frmEV, "cmdExcludeAll", ">>");
  placeInTwips(cmdExcludeAll, 3060, 1920, 735, 375);
  cmdInclude = makeButton(frmEV, "cmdInclude", "<");
  placeInTwips(cmdInclude, 3060, 2520, 735, 375);
  cmdIncludeAll = makeButton(frmEV, "cmdIncludeAll", "<<");
  placeInTwips(cmdIncludeAll, 3060, 3000, 735, 375);
  lstExclude = createNodeList(frmEV, "lstExclude", "Exclude Node Serial Numbers");
  placeInTwips(lstExclude, 3960, 1320, 2700, 2115);
  cmdEVSave = makeButton(this, "cmdEVSave", "Sa&ve List");
  placeInTwips(cmdEVSave, 7380, 3000, 1575, 405);
  cmdCancel = makeButton(this, "cmdCancel", "&Close");
  placeInTwips(cmdCancel, 7380, 3480, 1575, 405);
  cmdExit = makeButton(this, "cmdExit", "Save and E&xit");
  placeInTwips(cmdExit, 7380, 3960, 1575, 405);
  resizeClientInTwips(*this, 9345, 4665);

  // Moves serial numbers between lstInclude and lstExclude through the four arrow buttons.
  lists_ = new NodeListPair(lstInclude, lstExclude, cmdExclude, cmdInclude, cmdExcludeAll, cmdIncludeAll, this);
  connect(cmdEVSave, &QPushButton::clicked, this, [this] { cmdEVSave_Click(); });
  connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // Escape goes through cmdCancel and moves the focus first, so a box's LostFocus stores or
  // refuses its value before the window hides.
  closeOnEscape(*cmdCancel);
  for (QComboBox* box : {cmbWarningThreshold, cmbErrorThreshold, cmbErrorInterval}) box->installEventFilter(this);

  formLoad();
}

// The boxes are set from the settings once, when the window is created; they
// keep their texts between openings.  The lists are filled by every opening
// from the menu (updateEVForm), which follows the creation at once; filling
// them here too would ask the gateway twice and report a missing gateway twice.
void FrmEventViewer::formLoad() { showStoredThresholds(); }

void FrmEventViewer::showStoredThresholds() {
  const Settings& settings = console_.program.settings;
  cmbWarningThreshold->setEditText(QString::number(settings.warningThreshold));
  cmbErrorThreshold->setEditText(QString::number(settings.errorThreshold));
  cmbErrorInterval->setEditText(QString::number(settings.errorIntervalHours));
}

void FrmEventViewer::updateEVForm() {
  fillNodeLists(console_.program, kUpdateEVForm, ExclusionTable::EventViewer, *lstInclude, *lstExclude, kUnknownNode);
}

// Only the excluded serial numbers are written to the table; the include list is not. The outcome
// goes into saved for the caller to check.
void FrmEventViewer::saveEVUpdates(StepOutcome& saved) {
  setCursor(Qt::WaitCursor);
  saved.note(
      rewriteExclusionTable(console_.program, kSaveEVUpdates, ExclusionTable::EventViewer, nodesOf(*lstExclude)));
  unsetCursor();
}

// Saving from here keeps the window open whether or not the save failed.
void FrmEventViewer::cmdEVSave_Click() {
  StepOutcome saved;
  saveEVUpdates(saved);
}

// A save that failed keeps the window open with the operator's moves.
void FrmEventViewer::cmdExit_Click() {
  StepOutcome saved;
  saveEVUpdates(saved);
  if (saved.failed()) return;
  hide();
  returnToMainWindow();
}

// Closes without saving. List moves stay on screen until updateEVForm fills the lists again, while
// box values were already stored as each box lost the focus.
void FrmEventViewer::cmdCancel_Click() {
  hide();
  returnToMainWindow();
}

void FrmEventViewer::returnToMainWindow() {
  MainWindow& main = console_.windows.mainWindow();
  main.activateWindow();
}

// ---- The three settings boxes ----

void FrmEventViewer::thresholdKeyPress(QComboBox& box, int& keyAscii) {
  // The main window decides what becomes of the key; a returned 0 swallows it, as eventFilter
  // shows.
  keyAscii = console_.windows.mainWindow().numericBoxInput(box, keyAscii);
}

void FrmEventViewer::cmbWarningThreshold_KeyPress(int& keyAscii) { thresholdKeyPress(*cmbWarningThreshold, keyAscii); }
void FrmEventViewer::cmbErrorThreshold_KeyPress(int& keyAscii) { thresholdKeyPress(*cmbErrorThreshold, keyAscii); }
void FrmEventViewer::cmbErrorInterval_KeyPress(int& keyAscii) { thresholdKeyPress(*cmbErrorInterval, keyAscii); }

// Stored as typed (007 stays 007 in the table; the setting reads 7).  The
// two thresholds are not compared with each other.  A value that was not
// stored gives way to the ones in force.
void FrmEventViewer::thresholdLostFocus(QComboBox& box, int parameterIndex, int currentSetting, int upperLimit) {
  Program& program = console_.program;
  // A box left empty is refilled with the setting in force, which was read before the edit, so
  // clearing a box and leaving it stores that value again.
  if (box.currentText().isEmpty()) box.setEditText(QString::number(currentSetting));
  const std::string text = box.currentText().toStdString();
  // A value outside the range from 1 to upperLimit is not stored, and nothing more is done here.
  if (!acceptInRange(program, box, text, 1, upperLimit)) return;
  // A failed store rewrites all three boxes from the settings, not only this one.
  if (!setApplicationParameter(program, parameterIndex, text)) showStoredThresholds();
}

void FrmEventViewer::cmbWarningThreshold_LostFocus() {
  thresholdLostFocus(*cmbWarningThreshold, parameter::kWarningThreshold, console_.program.settings.warningThreshold,
                     kMaximumThreshold);
}

void FrmEventViewer::cmbErrorThreshold_LostFocus() {
  thresholdLostFocus(*cmbErrorThreshold, parameter::kErrorThreshold, console_.program.settings.errorThreshold,
                     kMaximumThreshold);
}

void FrmEventViewer::cmbErrorInterval_LostFocus() {
  thresholdLostFocus(*cmbErrorInterval, parameter::kErrorIntervalInHours, console_.program.settings.errorIntervalHours,
                     kMaximumErrorIntervalHours);
}

bool FrmEventViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QKeyEvent& key = *static_cast<QKeyEvent*>(event);
    // Keys the filter does not handle, and keys with no character code (keyAsciiOf below 0), pass
    // on unchanged.
    if (!reachesKeyFilter(key)) return QWidget::eventFilter(watched, event);
    int keyAscii = keyAsciiOf(key);
    if (keyAscii < 0) return QWidget::eventFilter(watched, event);
    if (watched == cmbWarningThreshold)
      cmbWarningThreshold_KeyPress(keyAscii);
    else if (watched == cmbErrorThreshold)
      cmbErrorThreshold_KeyPress(keyAscii);
    else if (watched == cmbErrorInterval)
      cmbErrorInterval_KeyPress(keyAscii);
    // The handlers set keyAscii to 0 to reject the key; returning true stops the key from reaching
    // the box.
    if (keyAscii == 0) return true;
  } else if (event->type() == QEvent::FocusOut) {
    // Focus going to another window (a message box) is no loss of focus of the box.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The popup reason covers the box's own drop-down list taking the focus.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      if (watched == cmbWarningThreshold)
        cmbWarningThreshold_LostFocus();
      else if (watched == cmbErrorThreshold)
        cmbErrorThreshold_LostFocus();
      else if (watched == cmbErrorInterval)
        cmbErrorInterval_LostFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FrmEventViewer::formResize() {
  // A minimized window is left as it is.
  if (isMinimized()) return;
  guard(
      console_.program, "Form_Resize of Form frmEventViewer",
      [&] {
        const QSize outer = keepMinimumOuterSize(*this, kMinimumWidthTwips, kMinimumHeightTwips);
        // Only the heights follow the window. outer is in twips, since scale.y turns it into
        // pixels. At the minimum height of 5070, the frame gets 3615 and the lists get 2115, the
        // heights they were placed with.
        const int frameHeight = outer.height() - 1455;
        const TwipScale scale = twipScale(*this);
        frmEV->resize(frmEV->width(), scale.y(frameHeight));
        const int listHeight = scale.y(frameHeight - 1500);
        lstInclude->resize(lstInclude->width(), listHeight);
        lstExclude->resize(lstExclude->width(), listHeight);
      },
      ErrorHandler::BoxAndCount);
}

// Runs after the base handler, so the new size is already in place.
void FrmEventViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  formResize();
}

}  // namespace travik
