#include "processing/reports/output_file.h"

#include <sys/random.h>

#include <cerrno>
#include <string>

#include "processing/runtime/handled_error.h"

namespace travik {

namespace fs = std::filesystem;

namespace {

// Attempts at a free temporary name before the folder is taken to refuse one.
constexpr int kTemporaryNameAttempts = 100;

// Six letters or digits that no one can guess beforehand.
std::string randomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    throw HandledError(error_number::kPathFileAccess, "Path/File access error: no random name");
  std::string suffix;
  for (const unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

}  // namespace

OutputFile::OutputFile(fs::path finalName)
    : finalName_(std::move(finalName)), folder_(OutputFolder::open(finalName_.parent_path())) {
  const std::string base = "." + finalName_.filename().string() + ".";
  for (int attempt = 1;; ++attempt) {
    const std::string name = base + randomSuffix();
    try {
      file_.open(folder_.createFile(name), finalName_);
      temporaryName_ = name;
      return;
    } catch (const EntryInTheWay&) {
      // A name taken, by chance or on purpose: another one.
      if (attempt == kTemporaryNameAttempts) throwFileError(EEXIST, finalName_);
    }
  }
}

OutputFile::~OutputFile() {
  file_.discard();
  if (committed_ || temporaryName_.empty()) return;
  try {
    if (const auto left = folder_.entry(temporaryName_); left && isOwnFile(*left))
      folder_.removeFile(temporaryName_, *left);
  } catch (const HandledError&) {
    // A temporary file that cannot be removed stays behind.
  }
}

void OutputFile::write(std::string_view text) { file_.write(text); }

void OutputFile::commit() {
  file_.flush();
  // On disk before it carries its name, so that a crash cannot leave an
  // empty or cut file under it.
  file_.sync();
  file_.closeOrThrow();
  folder_.rename(temporaryName_, finalName_.filename().string());
  committed_ = true;
}

}  // namespace travik
