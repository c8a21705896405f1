#include "platform/instance_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

namespace travik::platform {

namespace fs = std::filesystem;

struct LockPermissions {
  mode_t mode;
  gid_t group;
  uid_t databaseOwner;
  bool databaseOpenToOthers;  // any account may open the database, and so run a program on it
};

namespace {

// FNV-1a: stable across compilers and builds, which std::hash is not; the
// console and the uninstaller must derive the same name.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long
  return lock;
}

// The database whose permissions the lock files beside it follow.
constexpr const char* kDatabaseName = "vrndata.mdb";
// What a lock file may grant at most: read and write, to its owner and group.
constexpr mode_t kLockModeBits = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;

// What the database beside the lock file grants (its folder's, while there
// is none); the owner alone where neither can be asked.
LockPermissions permissionsFor(const fs::path& file) {
  const fs::path folder = file.parent_path();
  struct stat info {};
  if (::stat((folder / kDatabaseName).c_str(), &info) == 0)
    return {static_cast<mode_t>(info.st_mode & kLockModeBits), info.st_gid, info.st_uid,
            (info.st_mode & (S_IROTH | S_IWOTH)) != 0};
  if (::stat(folder.c_str(), &info) != 0) return {S_IRUSR | S_IWUSR, ::getegid(), ::geteuid(), false};
  return {static_cast<mode_t>(info.st_mode & kLockModeBits), info.st_gid, info.st_uid, false};
}

// The account is in the group of the database: one of the accounts that run
// the programs, whose lock files are theirs to make.
bool inDatabaseGroup(uid_t uid, gid_t group) {
  const struct passwd* account = ::getpwuid(uid);
  if (!account) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// The account may run the programs: root, the database's owner or a member of
// its group.  Any other account cannot open the database.
bool runsPrograms(uid_t uid, const LockPermissions& wanted) {
  return uid == 0 || uid == wanted.databaseOwner || inDatabaseGroup(uid, wanted.group);
}

std::string accountName(uid_t uid) {
  const struct passwd* account = ::getpwuid(uid);
  return (account ? std::string(account->pw_name) + " " : std::string()) + "(uid " + std::to_string(uid) + ")";
}

std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return "regular file";
  if (S_ISDIR(mode)) return "folder";
  if (S_ISLNK(mode)) return "symbolic link";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return S_ISCHR(mode) ? "character device" : "block device";
}

// "the FIFO /opt/travik/travik-service.lock of nobody (uid 65534)"
std::string entryName(const struct stat& entry, const fs::path& file) {
  return "the " + kindOf(entry.st_mode) + " " + file.string() + " of " + accountName(entry.st_uid);
}

// Gives the open lock file the group and mode it may have, where this account
// may set them; whoever may not leaves them as they are.  The group first:
// the group's bits must never apply to another group, not even for a moment.
void restrictTo(int fd, const struct stat& info, const LockPermissions& wanted) {
  if (info.st_gid != wanted.group && ::fchown(fd, static_cast<uid_t>(-1), wanted.group) != 0) return;
  if ((info.st_mode & 07777) != wanted.mode) (void)::fchmod(fd, wanted.mode);
}

enum class Verdict {
  Ours,      // locked, and its holder obeyed
  Replaced,  // a new file of ours is named in its place
  WaitedOut  // for an operator to remove
};

// The rule for what stands at a lock's name (nullptr: nothing), the same
// whichever account asks.
Verdict verdictOn(const struct stat* entry, const LockPermissions& wanted) {
  if (!entry) return Verdict::Replaced;
  const bool programs = runsPrograms(entry->st_uid, wanted);
  // A held file is a running program's, where its account may run one.
  if (S_ISREG(entry->st_mode)) return programs || wanted.databaseOpenToOthers ? Verdict::Ours : Verdict::Replaced;
  // No program holds a lock on what is no file; a folder cannot go by a rename.
  if (S_ISDIR(entry->st_mode)) return Verdict::WaitedOut;
  return programs ? Verdict::WaitedOut : Verdict::Replaced;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What stands at the name now: false where nothing does, errno set otherwise.
bool lookAt(const fs::path& file, struct stat& entry) {
  if (::lstat(file.c_str(), &entry) == 0) return true;
  if (errno == ENOENT) errno = 0;
  return false;
}

// A descriptor of the database for the guard, opened once per process and
// never closed: closing any descriptor of a file drops every POSIX lock the
// process holds on it, SQLite's included.  A forked child opens its own (the
// locks of one open file description are one owner's).
int databaseDescriptor(const fs::path& database) {
  struct Opened {
    pid_t pid;
    dev_t device;
    ino_t inode;
    int fd;
  };
  static std::mutex guarding;
  static std::vector<Opened> opened;
  struct stat info {};
  if (::stat(database.c_str(), &info) != 0) return -1;
  const std::lock_guard<std::mutex> hold(guarding);
  for (const Opened& known : opened)
    if (known.pid == ::getpid() && known.device == info.st_dev && known.inode == info.st_ino) return known.fd;
  const int fd = ::open(database.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 || ::fstat(fd, &info) != 0) return -1;
  opened.push_back({::getpid(), info.st_dev, info.st_ino, fd});
  return fd;
}

// The byte of the database that the guard locks, far beyond the ones SQLite
// locks (from 1 GiB on) and any file's end.
constexpr off_t kGuardByte = off_t{1} << 62;
// How long a take waits for another program's placement (a few system calls).
constexpr int kGuardWaitMs = 2000;

// Held while a new file is made and named at a lock's name.
class Guard {
 public:
  Guard() = default;
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() {
    if (fd_ < 0) return;
    if (!database_) {
      ::close(fd_);  // the flock goes with it
      return;
    }
    struct flock unlock = range(F_UNLCK);
    (void)::fcntl(fd_, F_OFD_SETLK, &unlock);
  }

  // 0 once held; EWOULDBLOCK where another holds it (past the wait, when
  // waiting); otherwise why it cannot be taken.
  int take(const fs::path& lockFile, bool wait) {
    const fs::path database = lockFile.parent_path() / kDatabaseName;
    struct stat info {};
    database_ = ::stat(database.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const int fd = database_ ? databaseDescriptor(database)
                             : ::open(lockFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    for (int waited = 0;; ++waited) {
      struct flock lock = range(F_WRLCK);
      if ((database_ ? ::fcntl(fd, F_OFD_SETLK, &lock) : ::flock(fd, LOCK_EX | LOCK_NB)) == 0) {
        fd_ = fd;
        return 0;
      }
      const int code = errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
      if (code != EWOULDBLOCK || !wait || waited >= kGuardWaitMs) {
        if (!database_) ::close(fd);
        return code;
      }
      const struct timespec millisecond { 0, 1'000'000 };
      ::nanosleep(&millisecond, nullptr);
    }
  }

 private:
  static struct flock range(short type) {
    struct flock lock = wholeFile(type);
    lock.l_start = kGuardByte;
    lock.l_len = 1;
    return lock;
  }

  int fd_ = -1;
  bool database_ = false;
};

// The new files of placements killed before their rename, beside the lock.
std::vector<fs::path> leftovers(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".new-";
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::directory_iterator(file.parent_path(), error); !error && it != fs::directory_iterator();
       it.increment(error))
    if (it->path().filename().string().starts_with(prefix) &&
        it->symlink_status(error).type() == fs::file_type::regular)
      found.push_back(it->path());
  return found;
}

// Every placement makes and names its new file under the guard, so while this
// process holds it every new file is a dead placement's: none stood at the
// lock's name, so no program holds one.
void removeLeftovers(const fs::path& file, const Guard&) {
  for (const fs::path& path : leftovers(file)) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

// The name still stands for the open file: it was not replaced since it was opened.
bool stillNamed(int fd, const fs::path& file) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 && sameFile(opened, named);
}

fs::path canonicalFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path named = folder.empty() ? fs::path(".") : folder;
  fs::path canonical = fs::weakly_canonical(named, error);
  if (error) canonical = fs::absolute(named, error).lexically_normal();
  // "folder/" and "folder" are one folder.
  if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
  return canonical;
}

}  // namespace

fs::path lockFileFor(std::string_view kind, const fs::path& programFolder) {
  const fs::path folder = canonicalFolder(programFolder);
  const std::string name = "travik-" + std::string(kind);
  const char* configured = std::getenv("TRAVIK_LOCK_DIR");
  if (!configured || !*configured) return folder / (name + ".lock");
  std::error_code ignored;
  fs::create_directories(configured, ignored);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(folder.native())));
  return fs::path(configured) / (name + "-" + hex + ".lock");
}

LockResult InstanceLock::tryAcquire() {
  if (fd_ >= 0) {
    replaced_.clear();  // a lock held already replaced nothing now
    return LockResult::Taken;
  }
  // What changed while it was looked at, or between its lock and its name's
  // check, is looked at again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::optional<LockResult> result = lockOnce();
    if (!result) continue;
    if (*result != LockResult::Taken) return *result;
    if (stillNamed(fd_, file_)) {
      Guard guard;
      if (!leftovers(file_).empty() && guard.take(file_, false) == 0) removeLeftovers(file_, guard);
      return LockResult::Taken;
    }
    release();
  }
  failure_ = "cannot use the lock file " + file_.string() + ": it changed at every attempt";
  return LockResult::Failed;
}

LockResult InstanceLock::refused(int code) {
  readOnlyFileSystem_ = code == EROFS;
  if (code == EACCES || code == EPERM || code == EROFS) {
    failure_ = std::string(readOnlyFileSystem_ ? "cannot" : "no permission to") + " create or write the lock file " +
               file_.string() + ": " + std::strerror(code);
    return LockResult::NotPermitted;
  }
  failure_ = "cannot use the lock file " + file_.string() + ": " + std::strerror(code);
  return LockResult::Failed;
}

std::optional<LockResult> InstanceLock::lockOnce() {
  failure_.clear();
  replaced_.clear();
  readOnlyFileSystem_ = false;
  struct stat named {};
  const bool present = lookAt(file_, named);
  if (!present && errno != 0) return refused(errno);
  const LockPermissions wanted = permissionsFor(file_);
  switch (verdictOn(present ? &named : nullptr, wanted)) {
    case Verdict::Ours: return lockNamed(named, wanted);
    case Verdict::Replaced: return place(wanted);
    case Verdict::WaitedOut: break;
  }
  failure_ = entryName(named, file_) + " stands at the lock's name, where no lock can be held; remove it";
  return LockResult::Blocked;
}

std::optional<LockResult> InstanceLock::lockNamed(const struct stat& named, const LockPermissions& wanted) {
  // Never through a link, nor a special file put there since the look (O_NONBLOCK: a FIFO would wait).
  const int fd = ::open(file_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ELOOP ? std::nullopt : std::optional(refused(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !sameFile(info, named)) {
    ::close(fd);
    return std::nullopt;
  }
  const bool programs = runsPrograms(info.st_uid, wanted);
  if (programs) restrictTo(fd, info, wanted);
  struct flock lock = wholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
    fd_ = fd;
    return LockResult::Taken;
  }
  const int code = errno;
  ::close(fd);
  if (code != EAGAIN && code != EACCES) return refused(code);
  // Held under a database open to every account: obeyed, but never in silence.
  if (!programs)
    failure_ = "the lock file " + file_.string() + " is owned by " + accountName(info.st_uid) +
               ", not by root, the database's owner or its group, and is held, and the database is open to other "
               "accounts; if no TRAVIK program runs, remove it";
  return LockResult::HeldElsewhere;
}

std::optional<LockResult> InstanceLock::place(const LockPermissions& wanted) {
  Guard guard;
  if (const int code = guard.take(file_, true); code != 0) {
    if (code != EWOULDBLOCK) return refused(code);
    failure_ = "another program has been replacing the lock file " + file_.string() + " for over " +
               std::to_string(kGuardWaitMs / 1000) + " seconds; wait until it has done";
    return LockResult::Blocked;
  }
  // Under the guard no file of ours comes to the name but this one.
  struct stat named {};
  const bool present = lookAt(file_, named);
  if (!present && errno != 0) return refused(errno);
  if (verdictOn(present ? &named : nullptr, wanted) != Verdict::Replaced) return std::nullopt;
  removeLeftovers(file_, guard);
  std::string fresh = file_.string() + ".new-XXXXXX";
  const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) return refused(errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0) restrictTo(fd, info, wanted);
  struct flock lock = wholeFile(F_WRLCK);
  // A rename never follows a link at its target: a link goes, its target stays.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::rename(fresh.c_str(), file_.c_str()) != 0) {
    const int code = errno;
    ::unlink(fresh.c_str());
    ::close(fd);
    if (code == EISDIR || code == ENOTEMPTY || code == EEXIST) return std::nullopt;  // a folder came meanwhile
    if (!present || (code != EACCES && code != EPERM && code != EBUSY)) return refused(code);
    failure_ = entryName(named, file_) + " stands at the lock's name and cannot be replaced (" + std::strerror(code) +
               "); remove it";
    return LockResult::Blocked;
  }
  fd_ = fd;
  if (present) replaced_ = entryName(named, file_);
  return LockResult::Taken;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // the lock goes with the open file description
  fd_ = -1;
}

bool InstanceLock::isHeld(const fs::path& file) {
  const auto cannot = [&](int code) {
    return std::system_error(code, std::generic_category(), "cannot use the lock file " + file.string());
  };
  struct stat named {};
  if (!lookAt(file, named)) {
    if (errno == 0) return false;
    throw cannot(errno);
  }
  // What is not ours stands for no program: trusting a mark for it would keep
  // the service stepping aside for a console that does not run.
  if (verdictOn(&named, permissionsFor(file)) != Verdict::Ours) return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw cannot(errno);
  }
  // Locks of different open file descriptions conflict even within one
  // process, so this sees a lock that this process holds too.
  struct flock probe = wholeFile(F_WRLCK);
  const int result = ::fcntl(fd, F_OFD_GETLK, &probe);
  const int code = errno;
  ::close(fd);
  if (result != 0) throw cannot(code);
  return probe.l_type != F_UNLCK;
}

}  // namespace travik::platform
