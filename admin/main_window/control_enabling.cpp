/*
 * Sets frmMain's controls for each console state: a folder picker open or closed, the service
 * started, stopped or uninstalled, and a manual run going or ended. Each state's settings run
 * under the error trap with their procedure name. When no gateway is installed,
 * setControlsNonVarnelServer follows and keeps the service frame and its menu items off. The
 * FrmMain members at the end serve other windows through MainWindow.
 */
#include "admin/main_window/control_enabling.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <initializer_list>

#include "admin/main_window/frm_main.h"
#include "processing/runtime/error_handling.h"

namespace travik {

namespace {

// Each listed control must exist, and the one flag goes to all of them.
void enable(std::initializer_list<QWidget*> controls, bool on) {
  for (QWidget* control : controls) control->setEnabled(on);
}

// The interval and test-call controls of the service frame.
void enableServiceSettings(FrmMain& w, bool on) {
  enable({w.lblInterval1, w.lblInterval2, w.lblTestInterval1, w.lblTestInterval2, w.cmbInterval, w.cmbTestInterval,
          w.chkTestCalls},
         on);
}

// Started enables only Stop, stopped enables Uninstall and Start, and uninstalled enables only
// Install.
void enableServiceButtons(FrmMain& w, bool install, bool uninstall, bool start, bool stop) {
  w.cmdInstallService->setEnabled(install);
  w.cmdUninstallService->setEnabled(uninstall);
  w.cmdStartService->setEnabled(start);
  w.cmdStopService->setEnabled(stop);
}

// The caption switches between the two constants with the enabled state, so title and state agree.
void setFileLocations(FrmMain& w, bool on) {
  w.frmFileLocations->setEnabled(on);
  w.frmFileLocations->setTitle(QString::fromUtf8(on ? kFileLocationsCaption : kFileLocationsLockedCaption));
}

// One procedure: its own settings under its own trap, then the gateway's.
template <class Settings>
void applyControlState(FrmMain& window, const char* procedure, Settings&& settings) {
  guard(window.program(), procedure, [&] { settings(window); });
  // This runs after the settings: setControlsBrowseOff enables frmService, and this disables and
  // hides it again when no gateway is installed.
  if (window.program().gatewayNotInstalled) setControlsNonVarnelServer(window);
}

// stopped is true once the run has ended; the listed controls and the three menus follow it, and
// both grids are hidden during a run.
void setManualProcess(FrmMain& w, bool stopped) {
  w.cmbRetention->setEnabled(stopped);
  enable({w.cmdBrowseForLog, w.cmdBrowseForOutputLocation, w.txtLogLocation, w.txtOutputPath}, stopped);
  enable({w.cmdLoad, w.cmdDumpCsv, w.cmdExit}, stopped);
  enable({w.cmdSaveCallsGrid, w.cmdSaveErrorsGrid, w.cmdViewPerLine, w.cmdViewPerOctel}, stopped);
  // The two buttons of one call wait for a call to be chosen again.
  enable({w.cmdViewCallDetail, w.cmdViewTasks}, false);
  enable({w.dtpStartRange, w.dtpEndRange}, stopped);
  w.flxCalls->setVisible(stopped);
  w.flxErrors->setVisible(stopped);
  for (QMenu* menu : {w.mnuFile, w.mnuOptions, w.mnuHelp}) menu->menuAction()->setEnabled(stopped);
}

}  // namespace

// A picker disables these five frames and setControlsBrowseOff re-enables the same five, so the
// two lists must change together.
void setControlsBrowseOn(FrmMain& window) {
  applyControlState(window, "setControlsBrowseOn()", [](FrmMain& w) {
    w.frmService->setEnabled(false);
    enable({w.frmProcess, w.frmGeneral, w.frmSelection, w.frmDataRange}, false);
  });
}

void setControlsBrowseOff(FrmMain& window) {
  applyControlState(window, "setControlsBrowseOff()", [](FrmMain& w) {
    w.frmService->setEnabled(true);
    enable({w.frmProcess, w.frmGeneral, w.frmSelection, w.frmDataRange}, true);
  });
}

void setControlsServiceInstalledStarted(FrmMain& window) {
  // Locked, a folder box must not show a folder the service does not use.
  if (window.frmFileLocations->isEnabled()) window.storeTypedFolders();
  // The store comes first because the settings below disable frmFileLocations; a repeated started
  // state finds it disabled and skips the store.
  applyControlState(window, "setControlsServiceInstalledStarted()", [](FrmMain& w) {
    enableServiceButtons(w, false, false, false, true);
    enableServiceSettings(w, false);
    setFileLocations(w, false);
  });
}

// Only this state unlocks both the folder boxes and the interval and test-call settings.
void setControlsServiceInstalledStopped(FrmMain& window) {
  applyControlState(window, "setControlsServiceInstalledStopped()", [](FrmMain& w) {
    enableServiceButtons(w, false, true, true, false);
    enableServiceSettings(w, true);
    setFileLocations(w, true);
  });
}

void setControlsServiceUninstalled(FrmMain& window) {
  applyControlState(window, "setControlsServiceUninstalled()", [](FrmMain& w) {
    enableServiceButtons(w, true, false, false, false);
    enableServiceSettings(w, false);
    setFileLocations(w, true);
  });
}

void setControlsManualProcessRunning(FrmMain& window) {
  applyControlState(window, "setControlsManualProcessRunning()", [](FrmMain& w) { setManualProcess(w, false); });
}

void setControlsManualProcessStopped(FrmMain& window) {
  applyControlState(window, "setControlsManualProcessStopped()", [](FrmMain& w) { setManualProcess(w, true); });
}

// Hides and disables the service frame and both service menu items; nothing in this file shows
// them again.
void setControlsNonVarnelServer(FrmMain& w) {
  guard(w.program(), "setControlsNonVarnelServer()", [&] {
    w.frmService->setVisible(false);
    w.frmService->setEnabled(false);
    w.mnuOptionsTestCalls->setEnabled(false);
    w.mnuOptionsEventViewer->setEnabled(false);
  });
}

// The states other windows set, through MainWindow.
void FrmMain::setControlsBrowseOn() { travik::setControlsBrowseOn(*this); }
void FrmMain::setControlsBrowseOff() { travik::setControlsBrowseOff(*this); }
void FrmMain::setControlsServiceInstalledStarted() { travik::setControlsServiceInstalledStarted(*this); }
void FrmMain::setControlsServiceInstalledStopped() { travik::setControlsServiceInstalledStopped(*this); }
void FrmMain::setControlsServiceUninstalled() { travik::setControlsServiceUninstalled(*this); }

}  // namespace travik
