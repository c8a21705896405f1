/*
 * Starts command lines as child processes with posix_spawnp, handing them this process's
 * environment, and reports how they ended. A command line is split into words, and its first word
 * is looked up in the program folder before the search path. runCommand waits with waitFor and,
 * when asked, routes the child's standard error into an anonymous memory file that is read back
 * once the child has ended. captureOutput spawns an argument list with standard output on a pipe
 * and standard error on /dev/null, reads the pipe to its end, then reaps the child.
 */
#include "platform/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace travik::platform {

namespace fs = std::filesystem;

// A quote toggles grouping and is dropped, but still marks a word as begun, so an empty pair
// yields an empty word: a "b c" "" gives a, b c and an empty word. There is no escape, and an
// unclosed quote runs to the end of the line.
std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

namespace {

// The program folder first, then the search path (the original's lookup order
// put the program's own folder first too).
std::string locateProgram(const std::string& name, const fs::path& programFolder) {
  // A name with a slash is a path, which posix_spawnp uses as given without searching.
  if (name.find('/') != std::string::npos) return name;
  std::error_code ec;
  const fs::path own = programFolder / name;
  // Only a regular file this account may execute is taken from the folder; a failed check leaves
  // the bare name for the search.
  if (!programFolder.empty() && fs::is_regular_file(own, ec) && ::access(own.c_str(), X_OK) == 0) return own.string();
  return name;  // posix_spawnp searches PATH
}

// Retries when a signal interrupts the wait; gives 0 to 255 for a normal exit, and -1 for a signal
// death or a failed wait.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the command with its standard error on errorFd (-1: this process's own).
int spawnCommand(std::string_view commandLine, const fs::path& programFolder, int errorFd) {
  std::vector<std::string> words = splitCommandLine(commandLine);
  if (words.empty()) return -1;
  words[0] = locateProgram(words[0], programFolder);
  std::vector<char*> argv;
  // The pointers point into words, which outlives the spawn call below.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on descriptor 2 does not carry close-on-exec, so the child keeps it although the
  // memory file is made close-on-exec.
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Everything written to the file since it was made, from its start.
std::string readFromStart(int fd) {
  std::string text;
  char buffer[4096];
  // Reads with pread from offset 0, because the child's writes moved the shared file offset to the
  // end, where a plain read would find nothing.
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

}  // namespace

int startCommand(std::string_view commandLine, const fs::path& programFolder) {
  return spawnCommand(commandLine, programFolder, -1);
}

int runCommand(std::string_view commandLine, const fs::path& programFolder, std::string* standardError) {
  if (!standardError) {
    const int pid = startCommand(commandLine, programFolder);
    return pid < 0 ? -1 : waitFor(pid);
  }
  // A file, not a pipe: a command that leaves a process behind holding it
  // cannot keep the wait from ending.
  const int errorFd = ::memfd_create("standard-error", MFD_CLOEXEC);
  // Without a memory file the command still runs, uncaptured, and *standardError is left as it
  // was.
  if (errorFd < 0) return runCommand(commandLine, programFolder);
  const int pid = spawnCommand(commandLine, programFolder, errorFd);
  const int code = pid < 0 ? -1 : waitFor(pid);
  *standardError = readFromStart(errorFd);
  ::close(errorFd);
  // Still where it went before it was kept.
  if (!standardError->empty()) (void)!::write(STDERR_FILENO, standardError->data(), standardError->size());
  return code;
}

std::string captureOutput(const std::vector<std::string>& arguments, int* exitCode) {
  if (exitCode) *exitCode = -1;
  if (arguments.empty()) return "";
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string output;
  if (rc == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
  ::close(pipeFds[0]);
  // A failed spawn gives an empty string with *exitCode still -1, and there is nothing to reap.
  if (rc != 0) return "";
  const int code = waitFor(pid);
  if (exitCode) *exitCode = code;
  return output;
}

}  // namespace travik::platform
