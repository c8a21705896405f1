// A report or export file being written.
//
// The file is written under a temporary name in its folder (a leading point
// and a random suffix, so no report pattern and no trace-file pattern takes
// it) and renamed to its own name only when it is complete and on disk.  A
// file under a report's name is therefore always whole: a full disk, a
// failing read of the selection or a stop of the program leaves the
// temporary file, which is removed, and at worst nothing under the name.
// Both names are reached as runtime/output_folder says: the temporary file is
// created new and written through its descriptor, and the rename replaces
// whatever stands at the name without following it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "processing/runtime/output_folder.h"

namespace travik {

// What a report writer left under the file's name.
struct ReportFile {
  bool written = false;  // the file stands under its name
  int lostRows = 0;      // rows whose line it lacks: a value could not be converted
  // The file holds its header and a line for every row.
  explicit operator bool() const { return written && lostRows == 0; }
};

class OutputFile {
 public:
  // Creates the temporary file beside finalName; throws a HandledError when it cannot.
  explicit OutputFile(std::filesystem::path finalName);
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends text; throws a HandledError when the write fails.
  void write(std::string_view text);
  // Writes what is buffered, puts the file on disk and gives it its own name,
  // replacing a file of that name; throws a HandledError when any step fails.
  void commit();

  const std::filesystem::path& finalName() const { return finalName_; }

 private:
  std::filesystem::path finalName_;
  OutputFolder folder_;
  std::string temporaryName_;
  DescriptorFile file_;
  bool committed_ = false;
};

}  // namespace travik
