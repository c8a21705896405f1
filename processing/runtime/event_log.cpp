/*
 * Writes the numbered entries of both programs to the event sink. startEventLog names and
 * registers the source by whether the program runs as a service. myEventLog writes each entry with
 * its id's fixed text beside the caller's message. sayLockReplaced reports a replaced lock on
 * standard error, then in a box or as a warning entry. myEventLog sets the source name itself when
 * startEventLog has not run, so early entries still carry a source.
 */
#include "processing/runtime/event_log.h"

#include "processing/runtime/error_handling.h"
#include "processing/runtime/start_up.h"

namespace travik {

std::string eventMessageText(int eventId) {
  switch (eventId) {
    case 1: return "The TRAVIK service has started.";
    case 2: return "The TRAVIK service has stopped.";
    case 4: return "The TRAVIK service met an error in a processing cycle.";
    case 6: return "An Octel node has reached the warning threshold of communication errors.";
    case 7: return "An Octel node has reached the error threshold of communication errors.";
    case 16: return "No trace log file is newer than the stored call data; nothing was processed.";
    case 17: return "The TRAVIK output folder does not exist.";
    case 18: return "Exceeded maximum number of handled errors.  Application exiting.";
    case 19: return "Could not find the TRAVIK database (vrndata.mdb).";
    case 20: return "The Varnel server's analog call tracing level was too low and has been raised to Verbose.";
    case 21: return "The Varnel server's analog call tracing level could not be raised to Verbose.";
    case 22: return "The Varnel server's analog call tracing level is now Verbose.";
    // An id without a case gives empty text, but myEventLog still writes the entry with the
    // caller's message.
    default: return "";
  }
}

void startEventLog(Program& program) {
  guard(program, "startEventLog of Module modLogging", [&] {
    program.eventSource = program.runningAsService ? "TRAVIK Service" : "TRAVIK Admin";
    program.eventSink.registerSource(program.eventSource);
  });
}

void stopEventLog(Program& program) {
  // With the Silent handler, a failure to release is neither shown in a box, logged nor counted.
  guard(
      program, "stopEventLog", [&] { program.eventSink.releaseSource(); }, ErrorHandler::Silent);
}

void myEventLog(Program& program, int eventId, int kind, std::string_view message) {
  // A kind outside 1 to 3 returns before the cast to platform::EventKind, so no unnamed kind
  // reaches the sink.
  if (kind < 1 || kind > 3) return;
  guard(program, "myEventLog of Module modLogging", [&] {
    if (program.eventSource.empty()) program.eventSource = program.runningAsService ? "TRAVIK Service" : "TRAVIK Admin";
    program.eventSink.write(program.eventSource, static_cast<platform::EventKind>(kind), eventId,
                            eventMessageText(eventId), std::string(message));
  });
}

void sayLockReplaced(Program& program, const platform::InstanceLock& lock) {
  if (lock.replaced().empty()) return;
  const std::string why =
      ", an account outside root, the database's owner and its group, which runs no TRAVIK "
      "program on the database, by a lock file of ";
  if (!program.runningAsService) {
    // Event 4 is the service's word for its own cycles; the console says what it does in a box.
    const std::string text = "TRAVIK admin replaced " + lock.replaced() + why + "its own.";
    program.standardError(text);
    program.host.messageBox(text, kApplicationTitle, MessageButtons::Ok, MessageIcon::Information);
    return;
  }
  const std::string text = "Replaced " + lock.replaced() + why + "the service's own.";
  program.standardError(text);
  // Kind 2 files it as a warning under id 4, whose fixed text speaks of a processing cycle, so
  // what was replaced is told only in the message.
  myEventLog(program, event_id::kServiceTimerError, 2, text);
}

}  // namespace travik
