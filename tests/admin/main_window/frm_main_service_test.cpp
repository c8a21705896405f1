// Installing, removing, starting and stopping the processing service from the
// main window: the command lines, the exit-code rule, the messages, the log
// lines and the registry value the service wrapper reads.
#include <QPushButton>

#include "processing/runtime/application_parameters.h"
#include "tests/admin/console_fixture.h"

namespace travik {
namespace {

constexpr const char* kParametersKey = "System\\CurrentControlSet\\Services\\TRAVIKservice.exe\\Parameters";

// Fixture for the service tests: each test starts connected, with an empty MVLOG.001 in the trace
// folder and the activity log open, so the log-path check on install and start passes unless a
// test deletes that file.
class ServiceControlTest : public test::ConsoleFixture {
 protected:
  ServiceControlTest() {
    connect();
    test::writeFile(test.traceFolder() / "MVLOG.001", "");
    test.openLog();
  }

  // Returns the text of the Application value, or nullopt when queryValue finds none, so
  // EXPECT_FALSE(applicationValue()) checks that the value is absent.
  std::optional<std::string> applicationValue() {
    const auto value = program().registry.queryValue("HKEY_LOCAL_MACHINE", kParametersKey, "Application");
    return value ? std::optional<std::string>(value->text) : std::nullopt;
  }
  // Searches the whole activity log; the tests include the leading ": " or "(error): " in the text
  // to pin the severity marker as well as the message.
  bool logHas(const std::string& text) { return activityLog().find(text) != std::string::npos; }
};

TEST_F(ServiceControlTest, InstallRunsInstsrvWithTheWrapperAndRecordsTheServiceProgram) {
  // exitCodes gives each command its exit code in turn; for INSTSRV, 1 is the code that counts as
  // an installed service.
  exitCodes = {1};
  frmMain().cmdInstallService->click();
  const std::string folder = program().programFolder.string();
  // The wrapper path is quoted and lies in the program folder: a folder C:\P gives INSTSRV
  // TRAVIKservice.exe "C:\P\SRVANY.EXE".
  EXPECT_EQ(commands, std::vector<std::string>{"INSTSRV TRAVIKservice.exe \"" + folder + "\\SRVANY.EXE\""});
  // With no answers queued the confirmation lets the install go on, so exactly two boxes appear:
  // the OK/Cancel question and the result.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "This will install the TRAVIK service.  Do you want to continue?");
  EXPECT_EQ(boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(boxes[1].text,
            "TRAVIKservice.exe was successfully installed and configured for startup type 'Automatic'.\n"
            "Use TRAVIK administration to configure the settings and then start the TRAVIK service.");
  EXPECT_EQ(boxes[1].icon, MessageIcon::Information);
  // On success the Application value points at TRAVIKservice.exe in the same program folder as the
  // wrapper.
  EXPECT_EQ(applicationValue(), folder + "\\TRAVIKservice.exe");
  EXPECT_TRUE(logHas(": TRAVIKservice installation requested."));
  EXPECT_TRUE(logHas(": TRAVIKservice installation complete."));
  // The mouse pointer must be back at the default once the install has finished.
  EXPECT_EQ(host.mousePointer(), kPointerDefault);
}

TEST_F(ServiceControlTest, AnInstallWhoseServiceProgramCannotBeRecordedIsNoSuccess) {
  // The key has to exist before keyFolder can name the folder in which the blocking directory is
  // placed.
  ASSERT_TRUE(program().registry.createKey("HKEY_LOCAL_MACHINE", kParametersKey));
  // A folder where the value's file is written first: the write fails.
  std::filesystem::create_directories(program().registry.keyFolder("HKEY_LOCAL_MACHINE", kParametersKey) /
                                      ".Application.tmp");
  exitCodes = {1};
  frmMain().cmdInstallService->click();
  // rfind with position 0 checks only the prefix, so the wording after "could not be " is not
  // pinned.
  EXPECT_EQ(boxes.at(1).text.rfind("TRAVIKservice.exe was installed, but the program it starts could not be ", 0), 0u);
  EXPECT_TRUE(
      logHas("(error): TRAVIKservice installation failed.  The service's Application value could not be "
             "written."));
}

TEST_F(ServiceControlTest, AnInstallExitCodeOtherThanOneIsAFailureAndWritesNoRegistryValue) {
  // 0, 3 and -1 are all failures, because only 1 means installed; unlike start and stop, a zero
  // exit is not success here.
  for (int code : {0, 3, -1}) {
    // Boxes are cleared each round, so indexes 0 and 1 always refer to this round's question and
    // result.
    boxes.clear();
    exitCodes = {code};
    frmMain().cmdInstallService_Click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text,
              "Could not install TRAVIKservice.exe.  Verify in the Windows Services Control Panel that the service "
              "is not already installed.  Return Code " +
                  std::to_string(code));
    EXPECT_TRUE(logHas("TRAVIKservice installation failed.  Return Code=" + std::to_string(code)));
    // A failed install must leave no Application value, checked for each code.
    EXPECT_FALSE(applicationValue());
  }
}

TEST_F(ServiceControlTest, CancelAtEitherConfirmationRunsNothingAndLogsNothing) {
  // Both confirmations are cancelled: boxes[0] is the install question and boxes[1] the uninstall
  // question, and neither writes a "requested" line.
  answers = {MessageResult::Cancel, MessageResult::Cancel};
  frmMain().cmdInstallService_Click();
  frmMain().cmdUninstallService_Click();
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text,
            "This will uninstall the TRAVIK service.\nPlease close the Windows Service Control Manager if it is "
            "running.\n\nDo you want to continue?");
  EXPECT_FALSE(logHas("requested"));
}

TEST_F(ServiceControlTest, UninstallClearsServiceProcessingWhateverInstsrvReturns) {
  // Code 1 succeeds and code 2 fails, yet both must leave serviceProcessing false, so the
  // parameter is set to True again before each round.
  for (int code : {1, 2}) {
    setApplicationParameter(program(), parameter::kServiceProcessing, "True");
    boxes.clear();
    commands.clear();
    exitCodes = {code};
    frmMain().cmdUninstallService_Click();
    EXPECT_EQ(commands, std::vector<std::string>{"INSTSRV TRAVIKservice.exe REMOVE"});
    EXPECT_FALSE(program().settings.serviceProcessing);
    ASSERT_EQ(boxes.size(), 2u);
    // Even the failed uninstall's result box carries the Information icon.
    EXPECT_EQ(boxes[1].icon, MessageIcon::Information);
    if (code == 1) {
      EXPECT_EQ(boxes[1].text, "The TRAVIK service was successfully uninstalled.");
      EXPECT_TRUE(logHas(": TRAVIKservice uninstall complete."));
    } else {
      EXPECT_EQ(boxes[1].text,
                "Could not uninstall TRAVIKservice.exe.  Verify in the Windows Services Control Panel that the "
                "service is not already uninstalled, and that the service is not running.  Return Code 2");
      EXPECT_TRUE(logHas("TRAVIKservice uninstallation failed.  Return Code=2"));
    }
  }
  // Checked once after both rounds, because the activity log keeps the lines of both.
  EXPECT_TRUE(logHas(": TRAVIKservice uninstall requested."));
}

TEST_F(ServiceControlTest, StartSucceedsOnZeroOnlyAndAsksNothingFirst) {
  // For net start, 0 is success, and only the result box appears, with no confirmation before the
  // command.
  exitCodes = {0};
  frmMain().cmdStartService->click();
  EXPECT_EQ(commands, std::vector<std::string>{"net start TRAVIKservice.exe"});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "TRAVIKservice.exe started successfully.\n"
            "Please exit TRAVIK administration to activate the automatic processing of call data.");
  EXPECT_TRUE(logHas(": TRAVIKservice.exe start requested."));
  EXPECT_TRUE(logHas(": TRAVIKservice.exe start successful."));

  boxes.clear();
  exitCodes = {2};
  // commandsSay is the command's output. The box appends it after a blank line with the final
  // newline dropped, while the log line joins its lines with a space and ends in \r, as the
  // expectations below show.
  commandsSay = "SRVANY: refused\nnot started\n";  // why, in net's words
  frmMain().cmdStartService_Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(
      boxes[0].text,
      "TRAVIKservice.exe failed to start.  Verify in the Windows Services Control Panel that the service is "
      "not already running, and that the service is not disabled.  Return Code 2\n\nSRVANY: refused\nnot started");
  EXPECT_TRUE(logHas(": (error): TRAVIKservice.exe failed to start.  Return Code=2  SRVANY: refused not started\r"));
}

TEST_F(ServiceControlTest, StopSucceedsOnZeroAndReportsAnyOtherCodeAsAnErrorLine) {
  // Two clicks use the codes 0 and then 1, so the first stop succeeds and the second is reported
  // as a failure.
  exitCodes = {0, 1};
  frmMain().cmdStopService->click();
  frmMain().cmdStopService->click();
  EXPECT_EQ(commands, (std::vector<std::string>{"net stop TRAVIKservice.exe", "net stop TRAVIKservice.exe"}));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "TRAVIKservice.exe stopped successfully.");
  EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
  EXPECT_EQ(boxes[1].text,
            "TRAVIKservice.exe failed to stop.  Verify in the Windows Services Control Panel that the service is "
            "not already stopped.  Return Code 1");
  EXPECT_EQ(boxes[1].icon, MessageIcon::Exclamation);
  EXPECT_TRUE(logHas(": TRAVIKservice.exe stop successful."));
  EXPECT_TRUE(logHas(": (error): TRAVIKservice.exe failed to stop.  Return Code=1"));
}

TEST_F(ServiceControlTest, AMissingLogFolderPreventsInstallAndStartButNotRemoveAndStop) {
  // Without the trace file the log path is refused: install and start each stop at a box and no
  // command runs. Remove and stop still run, with codes 1 and 0.
  std::filesystem::remove(test.traceFolder() / "MVLOG.001");
  frmMain().cmdInstallService_Click();
  frmMain().cmdStartService_Click();
  EXPECT_TRUE(commands.empty());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Enter Valid Log Path");
  exitCodes = {1, 0};
  frmMain().cmdUninstallService_Click();
  frmMain().cmdStopService_Click();
  EXPECT_EQ(commands, (std::vector<std::string>{"INSTSRV TRAVIKservice.exe REMOVE", "net stop TRAVIKservice.exe"}));
}

TEST_F(ServiceControlTest, AMissingOutputFolderPreventsInstallAndStart) {
  // Without the output folder, install and start are both refused before any command runs.
  std::filesystem::remove_all(test.outputFolder());
  frmMain().cmdInstallService_Click();
  frmMain().cmdStartService_Click();
  EXPECT_TRUE(commands.empty());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, "Configure Valid Output Folder");
}

}  // namespace
}  // namespace travik
