// Files the programs write, append to and remove in the output folder and its
// logs folder: the reports, the grid files, the event export and the
// activity logs.
//
// Any account that may change the settings may point the output folder
// anywhere, other accounts may write in it, and the service runs as root: a
// name there says nothing about what it reaches.  So the output folder is
// opened by its configured path (a link there is the operator's choice and is
// followed, as for the trace folder), and everything below it is reached from
// that folder's descriptor and never through a link:
//   - a sub-folder is opened O_NOFOLLOW | O_DIRECTORY;
//   - a file is created new (O_CREAT | O_EXCL, so nothing standing at its
//     name is ever opened, a FIFO, socket or device included) and then
//     written only through its descriptor;
//   - a file is removed only while it is the regular file examined, without
//     following a link, a moment before.
// Whatever stands in the way is left as it stands (EntryInTheWay).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processing/runtime/handled_error.h"

namespace travik {

// An open file descriptor, closed with its owner.
class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  explicit UniqueDescriptor(int fd) : fd_(fd) {}
  ~UniqueDescriptor() { reset(); }
  UniqueDescriptor(UniqueDescriptor&& other) noexcept : fd_(other.release()) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept;
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() noexcept;
  // Closes it; the result of close(2), 0 when none was open.
  int reset() noexcept;

 private:
  int fd_ = -1;
};

// Something other than what a name of ours needs stands there (a link, a
// FIFO, a folder, another account's file).  It is left as it stands.
class EntryInTheWay : public HandledError {
 public:
  // what: entryKind's words; wanted: "a file", "a folder".
  EntryInTheWay(const std::filesystem::path& path, std::string_view what, std::string_view wanted = "a file");
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What an entry is, in words ("a symbolic link", "a FIFO" ...).
std::string entryKind(const struct stat& entry);
// A regular file of this process's account with no other name: a file we
// made and may remove at will.
bool isOwnFile(const struct stat& entry);

// The handled error of a failing file operation on file, from its errno.
[[noreturn]] void throwFileError(int code, const std::filesystem::path& file);

// A folder of the output folder's tree, open.
class OutputFolder {
 public:
  // The output folder by its configured path; throws a HandledError.
  static OutputFolder open(const std::filesystem::path& path);
  // The sub-folder name, made when missing and make is true; never reached
  // through a link.  Nothing when it is missing and not made; throws
  // EntryInTheWay when anything but a folder stands at the name.
  std::optional<OutputFolder> subfolder(const std::string& name, bool make) const;

  const std::filesystem::path& path() const { return path_; }

  // A new regular file, for writing (mode 0666 less the umask); throws
  // EntryInTheWay when anything stands at the name.
  UniqueDescriptor createFile(const std::string& name) const;
  // What stands at name, not following a link; nothing when nothing does.
  std::optional<struct stat> entry(const std::string& name) const;
  // The names of the folder's entries.
  std::vector<std::string> names() const;
  // Removes name while it is still the regular file seen; false when something else stands there now.
  bool removeFile(const std::string& name, const struct stat& seen) const;
  // Gives the file from the name to, replacing (never following) what stands at to.
  void rename(const std::string& from, const std::string& to) const;

 private:
  OutputFolder(UniqueDescriptor fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  int descriptor() const { return fd_.get(); }

  UniqueDescriptor fd_;
  std::filesystem::path path_;
};

// A file of the output folder written through the descriptor it was
// opened with, never reopened by its name; writes are buffered until
// flush() or until the buffer fills.
class DescriptorFile {
 public:
  DescriptorFile() = default;
  ~DescriptorFile() { discard(); }
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;

  // Takes fd, written from now on; name is what failures are reported under.
  void open(UniqueDescriptor fd, std::filesystem::path name);
  bool is_open() const { return static_cast<bool>(fd_); }

  // Throws a HandledError when a write fails.
  void write(std::string_view text);
  // Writes what is buffered; throws a HandledError when it cannot.
  void flush();
  // Puts it on disk (after flush()); throws a HandledError when it cannot.
  void sync();
  // Flushes and closes; throws a HandledError when either fails, and is closed even then.
  void closeOrThrow();
  // Flushes what it can and closes; failures are ignored.
  void close() noexcept;
  // Closes without writing what is buffered.
  void discard() noexcept;

  // The file as it stands now (by its descriptor); throws a HandledError.
  struct stat status() const;

 private:
  [[noreturn]] void fail(int code) const { throwFileError(code, name_); }

  UniqueDescriptor fd_;
  std::filesystem::path name_;
  std::string buffer_;
  bool failing_ = false;  // the last write failed
};

}  // namespace travik
