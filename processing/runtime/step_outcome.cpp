/*
 * A record opened on the program becomes program.openStepOutcome until its destructor restores the
 * enclosing one; handled errors count only on that innermost record, and only at its own pause
 * depth.
 */
#include "processing/runtime/step_outcome.h"

namespace travik {

StepOutcome::StepOutcome(Program& program)
    : program_(&program),
      enclosing_(std::exchange(program.openStepOutcome, this)),
      pauseDepth_(program.host.pauseDepth()) {}

// Nested records must end in reverse order of opening.
StepOutcome::~StepOutcome() {
  if (program_) program_->openStepOutcome = enclosing_;
}

bool StepOutcome::note(bool succeeded, std::string_view step) {
  if (succeeded) return true;
  ++failures_;
  if (!step.empty()) failedSteps_.emplace_back(step);
  return false;
}

void StepOutcome::noteHandledError(Program& program) {
  StepOutcome* open = program.openStepOutcome;
  if (open && open->pauseDepth_ == program.host.pauseDepth()) open->note(false);
}

}  // namespace travik
