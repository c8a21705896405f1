// What one operation remembers of its steps: whether any failed, how many,
// and the names of the failed steps it names.
//
// Every operation whose last words say whether it did its work keeps one: a
// processing run, the test calls, and the console's handlers (the dump, the
// service installation, the node-list windows).  Its steps keep their
// trap-and-go-on shape: a failing step is reported where it fails, the next
// step follows, and the closing words come from this record alone.
//
// A run hears no step's result: its failures are reported deep inside its
// steps.  Opened on the program, the record also counts every handled error
// reported while it is open, except those reported inside one of the
// program's pauses (host.h): a yield runs the console's timers and windows,
// and what fails there is theirs, not the operation's.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processing/runtime/error_handling.h"
#include "processing/runtime/program.h"

namespace travik {

class StepOutcome {
 public:
  StepOutcome() = default;
  // Counts, besides, the handled errors the operation reports from now to its end.
  explicit StepOutcome(Program& program);
  ~StepOutcome();
  StepOutcome(const StepOutcome&) = delete;
  StepOutcome& operator=(const StepOutcome&) = delete;

  // One step's result; a failure is kept, under the step's name when it has one.
  bool note(bool succeeded, std::string_view step = {});
  // Runs one step under the program's guard and notes its result.
  template <class Step>
  bool guard(Program& program, std::string_view procedure, Step&& step, ErrorHandler handler = ErrorHandler::Standard) {
    return note(travik::guard(program, procedure, std::forward<Step>(step), handler));
  }

  bool failed() const { return failures_ > 0; }
  int failures() const { return failures_; }
  // The names of the failed steps that have one, in their order.
  const std::vector<std::string>& failedSteps() const { return failedSteps_; }

  // A handled error is being reported (error_handling.cpp): the record open
  // on the program counts it, unless a pause it did not open is under way.
  static void noteHandledError(Program& program);

 private:
  Program* program_ = nullptr;
  StepOutcome* enclosing_ = nullptr;
  int pauseDepth_ = 0;
  int failures_ = 0;
  std::vector<std::string> failedSteps_;
};

}  // namespace travik
