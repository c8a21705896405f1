// Locks that say "a program of this installation is running": one console per
// program folder, one service per program folder, one processing run per
// database.
//
// A lock is a whole-file open-file-description lock on a regular file at the
// lock's name; the kernel drops it however its holder ends.  The files lie
// beside vrndata.mdb (travik-admin.lock, travik-service.lock,
// travik-processing.lock; TRAVIK_LOCK_DIR overrides, for tests), grant what
// the database grants its owner and group and nothing to other accounts, and
// are never deleted.
//
// What stands at a lock's name is judged by one rule, the same for every
// account (verdictOn):
// - a regular file of root, the database's owner or a member of its group (of
//   any account, where the database is open to every account) is ours: it is
//   locked, and its holder obeyed;
// - nothing, or any entry of another account (which cannot open the database,
//   so runs no program), is replaced by a new file, locked before it is named;
// - a folder, or a non-file of the programs' own accounts, is waited out.
// A new file is made and renamed to the name only under the lock's guard,
// after looking at the name again: an OFD lock on a byte of the database far
// beyond SQLite's (only its accounts may open it for writing), or, where
// there is no database, a flock of the folder.
//
// Why one holder: a taker holds a lock only once the name still stands for
// the file it locked, and a file of ours never leaves the name: no program
// deletes it, and the only renames to the name are made one at a time under
// the guard, each over what the rule, looked at under the guard, says is not
// ours.  So every holder holds the one file named, and no exchange of names
// (with an undo to be killed in) is needed.  A kill anywhere drops the guard
// and the lock with the process, and leaves at most a new file never named,
// which no program can hold and the next take removes under the guard.  (An
// account that may still write the folder is beyond any lock.)
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace travik::platform {

// What a lock file may grant, from the database beside it.
struct LockPermissions;

enum class LockResult {
  Taken,          // this object holds the lock now
  HeldElsewhere,  // another holder has it
  NotPermitted,   // this account may not create the lock file or open it for writing; failure() says so
  Failed,         // the lock file could not be used otherwise; failure() says why
  Blocked,        // an entry at the lock's name that may not be replaced stands in the way, or another program's
                  // replacement outlasts the wait; failure() names it
};

// The lock file of one kind of holder ("admin", "service", "processing") for
// a program folder: in that folder, or in TRAVIK_LOCK_DIR when it is set.
std::filesystem::path lockFileFor(std::string_view kind, const std::filesystem::path& programFolder);

// Held by a running console, for its program folder.
inline std::filesystem::path consoleLockFile(const std::filesystem::path& programFolder) {
  return lockFileFor("admin", programFolder);
}
// Held by a running service, for its program folder.
inline std::filesystem::path serviceLockFile(const std::filesystem::path& programFolder) {
  return lockFileFor("service", programFolder);
}
// Held during one processing run, for the database it writes (in its folder).
inline std::filesystem::path processingLockFile(const std::filesystem::path& databaseFile) {
  return lockFileFor("processing", databaseFile.parent_path());
}

class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() { release(); }

  // Takes the lock (again true when this object holds it already).
  LockResult tryAcquire();
  // True when tryAcquire took it.
  bool acquire() { return tryAcquire() == LockResult::Taken; }
  void release();
  bool held() const { return fd_ >= 0; }
  // Why the last tryAcquire failed, naming the file; for HeldElsewhere, empty
  // but where the file belongs to another account.
  const std::string& failure() const { return failure_; }
  // What the last tryAcquire replaced to take the lock, naming the entry,
  // its kind and its owner ("the FIFO /opt/travik/travik-service.lock of
  // nobody (uid 65534)"); empty where it replaced nothing.
  const std::string& replaced() const { return replaced_; }
  // The last tryAcquire was NotPermitted because the file system of the lock
  // file is mounted read-only: no account could write it, and a remount may
  // soon let this one.
  bool onReadOnlyFileSystem() const { return readOnlyFileSystem_; }
  const std::filesystem::path& file() const { return file_; }

  // True when some holder (this process included) has the lock on file; what
  // is not ours (above), a missing file included, is a lock nobody holds.
  // Throws std::system_error when the file exists but cannot be asked (this
  // account may not read it).
  static bool isHeld(const std::filesystem::path& file);

 private:
  // One attempt on what stands at the name; none where it changed while it
  // was looked at.
  std::optional<LockResult> lockOnce();
  // Locks the file of ours found at the name.
  std::optional<LockResult> lockNamed(const struct stat& named, const LockPermissions& wanted);
  // Names a new file of this program's, locked, in place of what stands there.
  std::optional<LockResult> place(const LockPermissions& wanted);
  // The result for a system call's failure code.
  LockResult refused(int code);

  std::filesystem::path file_;
  int fd_ = -1;
  std::string failure_;
  std::string replaced_;
  bool readOnlyFileSystem_ = false;
};

}  // namespace travik::platform
