/*
 * Runs a command through the console's platform runner inside the program's error trap.
 */
#include "admin/console/exec_cmd.h"

#include "admin/console/console.h"
#include "processing/runtime/error_handling.h"

namespace travik {

int ExecCmd(Console& console, std::string_view commandLine, std::string* said) {
  // A caller gets -1 whenever the runner never sets the result.
  int result = -1;
  std::string standardError;
  guard(console.program, "ExecCmd()",
        [&] { result = console.platform.runCommand(commandLine, console.program.programFolder, standardError); });
  if (said) *said = standardError;
  return result;
}

}  // namespace travik
