#include "processing/runtime/activity_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "platform/command_line.h"
#include "processing/runtime/application_parameters.h"
#include "processing/runtime/error_handling.h"
#include "processing/runtime/output_folder.h"
#include "processing/text/printable_text.h"

namespace travik {

namespace fs = std::filesystem;

namespace {

const std::string kRule(64, '=');

constexpr const char* kLogsFolder = "logs";

fs::path logsFolder(const Program& program) { return fs::path(program.settings.outputPath) / kLogsFolder; }

// The programs that keep their activity logs in the logs folder; each prunes
// the other's too.
constexpr std::string_view kLoggingPrograms[] = {"TRAVIKadmin", "TRAVIKservice"};

// "<program>_yymmdd_hh_mm_ss.log"
std::string activityLogName(std::string_view program, const DateTime& now) {
  return std::string(program) + "_" + now.toFileStamp() + ".log";
}

// A name as one of the programs names its activity logs.
bool isActivityLogName(std::string_view name) {
  constexpr std::string_view kStamp = "999999_99_99_99.log";  // 9: a digit
  for (const std::string_view program : kLoggingPrograms) {
    if (name.size() != program.size() + 1 + kStamp.size() || !name.starts_with(program) || name[program.size()] != '_')
      continue;
    const std::string_view stamp = name.substr(program.size() + 1);
    bool matches = true;
    for (std::size_t i = 0; i < kStamp.size() && matches; ++i)
      matches = kStamp[i] == '9' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == kStamp[i];
    if (matches) return true;
  }
  return false;
}

// An entry in the way of the log is left as it stands and named once while
// the program runs, not at every attempt: in the log, or, while no file is
// open, in the next one begun (on standard error when none can be).
void nameInTheWay(Program& program, const EntryInTheWay& entry) {
  ActivityLogState& log = program.activityLog;
  if (!log.namedInTheWay.insert(entry.path().string()).second) return;
  if (log.file.is_open())
    writeLog(program, entry.description(), true);
  else
    log.heldLines.push_back(timeStamped(program.host.now(), entry.description()));
}

// The logs folder, reached from the output folder without following a link;
// nothing when it is missing and not made, or when something else stands at
// its name (which is named).
std::optional<OutputFolder> openLogsFolder(Program& program, bool make) {
  try {
    return OutputFolder::open(program.settings.outputPath).subfolder(kLogsFolder, make);
  } catch (const EntryInTheWay& entry) {
    nameInTheWay(program, entry);
    return std::nullopt;
  }
}

// Creates the log file fileName (a name GenerateNewLogFileName gave, which
// has said why it has no logs folder where it has none).  A file of ours
// already there (begun in the same second) is begun again; anything else at
// the name is left and the log goes without.
void createLogFile(Program& program, const std::string& fileName) {
  ActivityLogState& log = program.activityLog;
  log.file.close();
  log.fileName = fileName;
  const std::optional<OutputFolder> logs = openLogsFolder(program, false);
  if (!logs) return;
  const std::string name = fs::path(fileName).filename().string();
  try {
    if (const auto earlier = logs->entry(name); earlier && isOwnFile(*earlier)) logs->removeFile(name, *earlier);
    log.file.open(logs->createFile(name), fileName);
  } catch (const EntryInTheWay& entry) {
    nameInTheWay(program, entry);
  }
}

// Lines written before start-up begins the first file; more are dropped.
constexpr std::size_t kHeldLinesLimit = 100;
// Seconds between attempts to begin a file that the folder check let through but that failed.
constexpr std::int64_t kResumeIntervalSeconds = 60;

// Whether the output folder is there for the log.  A console that only reads
// its database has said at its start what it cannot do: a missing folder
// sends the lines to standard error rather than a box at every line.
bool outputFolderForLog(Program& program) {
  if (program.databaseReadOnly) return folderExists(program.settings.outputPath);
  return validateOutputPath(program);
}

// The open log file has lost its name: deleted behind our back.
bool logFileDeleted(const ActivityLogState& log) {
  try {
    return log.file.status().st_nlink == 0;
  } catch (const HandledError&) {
    return false;
  }
}

// The cheap test before a file is begun again: the logs folder, or the output
// folder that will hold it, takes new files.  (Anything else at the logs
// folder's name is tried again too, once a minute: it was named once.)
bool logsFolderWritable(const Program& program) {
  const fs::path logs = logsFolder(program);
  struct stat info {};
  if (::lstat(logs.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ::access(logs.c_str(), W_OK | X_OK) == 0;
  return ::access(program.settings.outputPath.c_str(), W_OK | X_OK) == 0;
}

// The log could not be begun (its folder missing or not writable) and the
// program still keeps one: the first line after the folder can be written
// begins a new file.  True when a file is open afterwards.
bool resumeActivityLog(Program& program) {
  ActivityLogState& log = program.activityLog;
  if (log.resuming) return false;
  const DateTime now = program.host.now();
  if (log.resumeNotBefore && now < *log.resumeNotBefore) return false;
  if (!logsFolderWritable(program)) return false;
  log.resuming = true;
  openActivityLog(program, GenerateNewLogFileName(program));
  log.resuming = false;
  if (log.file.is_open()) {
    log.resumeNotBefore.reset();
    return true;
  }
  log.resumeNotBefore = now.addSeconds(kResumeIntervalSeconds);
  return false;
}

// The lines held for the first file go into it after its header, or to
// standard error when there is none.
void releaseHeldLines(Program& program) {
  for (const std::string& line : program.activityLog.heldLines)
    if (program.activityLog.file.is_open())
      writeLog(program, line, false);
    else
      program.standardError(line);
  program.activityLog.heldLines.clear();
}

}  // namespace

std::string timeStamped(const DateTime& now, std::string_view message) {
  std::string line = now.toGeneral();
  line += ": ";
  line += message;
  return line;
}

std::string GenerateNewLogFileName(Program& program) {
  constexpr const char* kProcedure = "GenerateNewLogFileName of Module Module1";
  std::string fileName;
  guard(program, kProcedure, [&] { fileName = activityLogName(program.programFileName, program.host.now()); });
  if (!outputFolderForLog(program)) return "";
  guard(
      program, kProcedure, [&] { openLogsFolder(program, true); },
      program.databaseReadOnly ? ErrorHandler::LogAndCount : ErrorHandler::Standard);
  pruneActivityLogs(program);
  guard(program, kProcedure, [&] { program.activityLog.fileName = (logsFolder(program) / fileName).string(); });
  return program.activityLog.fileName;
}

void openActivityLog(Program& program, const std::string& fileName) {
  constexpr const char* kProcedure = "openActivityLog";
  program.activityLog.started = true;
  program.activityLog.wanted = true;
  program.activityLog.begunOnDay = program.host.now().dayNumber();
  if (!outputFolderForLog(program)) {
    releaseHeldLines(program);
    return;
  }
  guard(
      program, kProcedure, [&] { createLogFile(program, fileName); }, ErrorHandler::CountOnly);
  writeLog(program, kRule, false);
  writeLog(program, "Running " + program.programFileName + ", version " + platform::programVersion() + "\r\n", false,
           LineBreaks::Kept);
  writeLog(program, "Local time=" + program.host.now().toGeneral(), false);
  writeLog(program, program.runningAsService ? "TRAVIK Service activity" : "TRAVIK Administration activity", true);
  writeLog(program, kRule + "\r\n", false, LineBreaks::Kept);
  releaseHeldLines(program);
  program.host.setLogFlushTimerEnabled(true);
}

void closeActivityLog(Program& program) {
  guard(
      program, "closeActivityLog",
      [&] {
        program.activityLog.wanted = false;
        program.host.setLogFlushTimerEnabled(false);
        program.activityLog.file.close();
      },
      ErrorHandler::Silent);
}

void flushActivityLog(Program& program) {
  guard(
      program, "flushActivityLog",
      [&] {
        // A file that could not be begun is not retried here, once a minute
        // and counted each time: the next line begins it when it can.  The
        // file is never opened again by its name, which another account may
        // have taken meanwhile.
        if (program.activityLog.file.is_open()) program.activityLog.file.flush();
      },
      ErrorHandler::CountOnly);
}

void writeLog(Program& program, std::string_view message, bool withTime, LineBreaks breaks) {
  constexpr const char* kProcedure = "writeLog";
  // A line the log cannot take goes to standard error (the journal under
  // systemd) rather than nowhere, until the log can be written again.  The
  // header's lines are left out: they say nothing without their file.
  const auto toStandardError = [&] {
    if (withTime) program.standardError(timeStamped(program.host.now(), printableText(message)));
  };
  if (!outputFolderForLog(program)) {
    toStandardError();
    return;
  }
  ActivityLogState& log = program.activityLog;
  // Lines before start-up opens the first file (a setting it could not use)
  // go into that file after its header.
  if (!log.started) {
    if (log.heldLines.size() < kHeldLinesLimit)
      log.heldLines.push_back(withTime ? timeStamped(program.host.now(), message) : std::string(message));
    return;
  }
  if (!log.file.is_open() && !(log.wanted && resumeActivityLog(program))) {
    toStandardError();
    return;
  }
  // A log file deleted behind our back: begin a new one rather than fail on every line.
  if (logFileDeleted(log)) {
    closeActivityLog(program);
    openActivityLog(program, GenerateNewLogFileName(program));
    if (!program.activityLog.file.is_open()) {
      toStandardError();
      return;
    }
  }
  guard(
      program, kProcedure,
      [&] { program.activityLog.fileDate = DateTime::fromTimeT(program.activityLog.file.status().st_mtim.tv_sec); },
      ErrorHandler::CountOnly);
  const DateTime now = program.host.now();
  // A line of a new day begins a new file.
  if (program.activityLog.fileDate.dayNumber() < now.dayNumber() && log.begunOnDay != now.dayNumber()) {
    closeActivityLog(program);
    openActivityLog(program, GenerateNewLogFileName(program));
  }
  const bool written = guard(
      program, kProcedure,
      [&] {
        // One line per call: a line break from outside would forge the next line.
        std::string escaped;
        if (breaks == LineBreaks::Escaped && hasControlCharacters(message)) message = escaped = printableText(message);
        std::string line = withTime ? timeStamped(now, message) : std::string(message);
        line += "\r\n";
        program.activityLog.file.write(line);
      },
      ErrorHandler::CountOnly);
  if (!written) toStandardError();
  program.host.yield();
}

void showStatusLine(Program& program, std::string_view text) {
  program.statusMessage = text;
  program.host.showStatus(program.statusMessage, StatusColour::Progress);
  writeLog(program, program.statusMessage, true);
}

void pruneActivityLogs(Program& program) {
  constexpr const char* kProcedure = "pruneActivityLogs";
  if (!outputFolderForLog(program)) return;
  guard(
      program, kProcedure,
      [&] {
        const std::optional<OutputFolder> logs = openLogsFolder(program, false);
        if (!logs) return;
        const DateTime now = program.host.now();
        for (const std::string& name : logs->names()) {
          if (!isActivityLogName(name)) continue;
          const std::optional<struct stat> seen = logs->entry(name);
          if (!seen) continue;
          if (!S_ISREG(seen->st_mode)) {
            nameInTheWay(program, EntryInTheWay(logs->path() / name, entryKind(*seen)));
            continue;
          }
          if (DateTime::fromTimeT(seen->st_mtim.tv_sec).dayBoundariesUntil(now) > 10)
            guard(
                program, kProcedure, [&] { logs->removeFile(name, *seen); }, ErrorHandler::CountOnly);
        }
      },
      ErrorHandler::CountOnly);
}

}  // namespace travik
