/*
 * Gives safe access to the output folder's tree: the root is opened by its configured path, and
 * every sub-folder, file, listing, removal and rename afterwards goes through that folder's
 * descriptor without following links. Writing then goes through a DescriptorFile. createFile's new
 * descriptor is handed to DescriptorFile::open, written through its buffer, and ended by
 * closeOrThrow, close or discard. UniqueDescriptor owns each descriptor throughout. When a name is
 * blocked by something of the wrong kind, entryKind describes it for EntryInTheWay, and other
 * errno values are mapped to handled errors by throwFileError.
 */
#include "processing/runtime/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace travik {

namespace fs = std::filesystem;

namespace {

// 64 KiB: open reserves this much, and write flushes once the buffer reaches it.
constexpr std::size_t kBufferBytes = 1 << 16;

// O_NONBLOCK: a FIFO that slipped past every check would hang the program
// in its open, where no stop signal reaches it.
constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

UniqueDescriptor& UniqueDescriptor::operator=(UniqueDescriptor&& other) noexcept {
  // Without this check, moving into itself would close its own descriptor and then take -1 from
  // itself.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueDescriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueDescriptor::reset() noexcept {
  // Releasing first leaves fd_ at -1 even when close fails, and the result is returned so
  // closeOrThrow can report that failure.
  const int fd = release();
  return fd >= 0 ? ::close(fd) : 0;
}

EntryInTheWay::EntryInTheWay(const fs::path& path, std::string_view what, std::string_view wanted)
    : HandledError(error_number::kPathFileAccess, path.string() + " is " + std::string(what) + ", not " +
                                                      std::string(wanted) + " of ours: it is left as it is"),
      path_(path) {}

std::string entryKind(const struct stat& entry) {
  // The file type is checked first, and ownership and link count only for a regular file; for
  // example, euid 0 meeting a regular file of uid 1000 gives "a file of another account (1000)".
  switch (entry.st_mode & S_IFMT) {
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFDIR: return "a folder";
    default: break;
  }
  if (!S_ISREG(entry.st_mode)) return "no file";
  if (entry.st_uid != ::geteuid()) return "a file of another account (" + std::to_string(entry.st_uid) + ")";
  if (entry.st_nlink != 1) return "a file with another name (a hard link)";
  return "a file";
}

bool isOwnFile(const struct stat& entry) {
  return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid() && entry.st_nlink == 1;
}

void throwFileError(int code, const fs::path& file) {
  // ENOENT and ENOTDIR become not found, the permission and read-only codes become denied, and no
  // space or quota becomes disk full; anything else becomes a general access error.
  if (code == ENOENT || code == ENOTDIR)
    throw HandledError(error_number::kPathNotFound, "Path not found: " + file.string());
  if (code == EACCES || code == EPERM || code == EROFS)
    throw HandledError(error_number::kPermissionDenied, "Permission denied: " + file.string());
  if (code == ENOSPC || code == EDQUOT) throw HandledError(error_number::kDiskFull, "Disk full: " + file.string());
  throw HandledError(error_number::kPathFileAccess, "Path/File access error: " + file.string());
}

OutputFolder OutputFolder::open(const fs::path& path) {
  UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throwFileError(errno, path);
  return OutputFolder(std::move(fd), path);
}

std::optional<OutputFolder> OutputFolder::subfolder(const std::string& name, bool make) const {
  const fs::path path = path_ / name;
  // EEXIST is tolerated so that an existing folder is opened; if a non-folder stands there, the
  // openat below fails on it.
  if (make && ::mkdirat(descriptor(), name.c_str(), 0777) != 0 && errno != EEXIST) throwFileError(errno, path);
  UniqueDescriptor fd(::openat(descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | kNoFollow));
  if (fd) return OutputFolder(std::move(fd), path);
  const int code = errno;
  // A name that is missing after make was asked for is not treated as absent; it falls through to
  // throwFileError.
  if (code == ENOENT && !make) return std::nullopt;
  // O_NOFOLLOW on a link gives ELOOP, and a non-folder gives ENOTDIR; if the entry has vanished
  // meanwhile, the plain file error is thrown instead.
  if (code == ELOOP || code == ENOTDIR)
    if (const auto standing = entry(name)) throw EntryInTheWay(path, entryKind(*standing), "a folder");
  throwFileError(code, path);
}

UniqueDescriptor OutputFolder::createFile(const std::string& name) const {
  UniqueDescriptor fd(::openat(descriptor(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow, 0666));
  if (fd) return fd;
  const int code = errno;
  // If the blocking entry is gone by the time it is examined, EEXIST becomes a general access
  // error.
  if (code == EEXIST)
    if (const auto standing = entry(name)) throw EntryInTheWay(path_ / name, entryKind(*standing));
  throwFileError(code, path_ / name);
}

std::optional<struct stat> OutputFolder::entry(const std::string& name) const {
  struct stat info {};
  if (::fstatat(descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  // Only ENOENT means absent; any other fstatat failure throws.
  if (errno == ENOENT) return std::nullopt;
  throwFileError(errno, path_ / name);
}

std::vector<std::string> OutputFolder::names() const {
  // The listing takes a descriptor of its own: closedir closes it.
  const int listed = ::openat(descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) throwFileError(errno, path_);
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    const int code = errno;
    ::close(listed);
    throwFileError(code, path_);
  }
  std::vector<std::string> found;
  while (const dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") found.emplace_back(name);
  }
  ::closedir(dir);
  return found;
}

bool OutputFolder::removeFile(const std::string& name, const struct stat& seen) const {
  const auto now = entry(name);
  // Device and inode must match the earlier look, so a file swapped in since then is kept and
  // false is returned.
  if (!now || !S_ISREG(now->st_mode) || now->st_dev != seen.st_dev || now->st_ino != seen.st_ino) return false;
  if (::unlinkat(descriptor(), name.c_str(), 0) != 0) throwFileError(errno, path_ / name);
  return true;
}

void OutputFolder::rename(const std::string& from, const std::string& to) const {
  // The failure is reported under the destination name.
  if (::renameat(descriptor(), from.c_str(), descriptor(), to.c_str()) != 0) throwFileError(errno, path_ / to);
}

void DescriptorFile::open(UniqueDescriptor fd, fs::path name) {
  // Any earlier descriptor is closed without flushing its buffer.
  discard();
  fd_ = std::move(fd);
  name_ = std::move(name);
  buffer_.reserve(kBufferBytes);
}

void DescriptorFile::write(std::string_view text) {
  if (!fd_) fail(EBADF);
  buffer_ += text;
  // While writes fail (a full disk), each text is tried at once: every one
  // lost says so, and the first to fit ends the spell.
  if (failing_ || buffer_.size() >= kBufferBytes) flush();
}

void DescriptorFile::flush() {
  if (!fd_) fail(EBADF);
  std::size_t done = 0;
  while (done < buffer_.size()) {
    // A short write advances done and loops until the whole buffer has gone out.
    const ssize_t wrote = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      // What could not be written is dropped: the next line must not fail for it again.
      const int code = errno;
      buffer_.clear();
      // failing_ makes every later write flush at once, until a flush succeeds.
      failing_ = true;
      fail(code);
    }
    done += static_cast<std::size_t>(wrote);
  }
  buffer_.clear();
  failing_ = false;
}

void DescriptorFile::sync() {
  if (!fd_) fail(EBADF);
  if (::fdatasync(fd_.get()) != 0) fail(errno);
}

void DescriptorFile::closeOrThrow() {
  try {
    // A failed flush still closes the descriptor, through discard, before the error is rethrown.
    flush();
  } catch (...) {
    discard();
    throw;
  }
  buffer_.clear();
  // A failure of close itself is reported with the errno it set.
  if (fd_.reset() != 0) fail(errno);
}

void DescriptorFile::close() noexcept {
  try {
    if (fd_) flush();
  } catch (...) {
    // Closing ignores what it cannot write.
  }
  discard();
}

void DescriptorFile::discard() noexcept {
  buffer_.clear();
  failing_ = false;
  fd_.reset();
}

struct stat DescriptorFile::status() const {
  struct stat info {};
  // EBADF is reported when no descriptor is open; otherwise fstat's errno is used.
  if (!fd_ || ::fstat(fd_.get(), &info) != 0) fail(fd_ ? errno : EBADF);
  return info;
}

}  // namespace travik
