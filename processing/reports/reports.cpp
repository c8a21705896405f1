/*
 * Turns a database selection into a CSV report file. writeReport prepares the selection and
 * resolves each listed column, and only then creates the OutputFile. It writes the header from the
 * selection's own column names and passes a row formatter to writeRowLines, which steps through
 * the rows, looks for stop requests and commits the file. valueText converts each value by its
 * column's kind, using appendWhole and appendFraction for numbers. The four report functions only
 * choose a column table, a file-name kind and a procedure name.
 */
#include "processing/reports/reports.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "processing/reports/csv.h"
#include "processing/reports/output_file.h"
#include "processing/runtime/error_handling.h"

namespace travik {

namespace fs = std::filesystem;

namespace {

// to_chars cannot run out of room here: 24 chars hold any 64-bit value, which needs at most 20
// with its sign.
void appendWhole(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Plain decimal notation, at most 15 significant digits, no trailing zeros.
void appendFraction(std::string& out, double value) {
  // Infinity or NaN has no digits to lay out, so the row fails with an overflow instead of
  // becoming text.
  if (!std::isfinite(value)) throw HandledError(error_number::kOverflow, "Overflow");
  char scientific[48];
  // %.14e gives one digit, a point and 14 more, which is 15 significant digits rounded by
  // snprintf; for example, 1234.5 gives "1.23450000000000e+03".
  std::snprintf(scientific, sizeof scientific, "%.14e", value);
  std::string_view text(scientific);
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  // The leading digit and the 14 after the point are joined, and trailing zeros are dropped, so
  // 1234.5 leaves "12345".
  std::string digits(1, text[0]);
  digits.append(text.substr(2, e - 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // from_chars does not accept a leading '+', so it is skipped; a '-' is read as part of the
  // exponent.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // For 1234.5 the exponent is 3, so 4 digits stand before the point: "1234", then ".", then "5".
  const int before = exponent + 1;  // digits before the decimal point
  if (negative) out += '-';
  // For 0.00125 the exponent is -3 and before is -2, which gives "0.", then two zeros, then "125".
  if (before <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-before), '0');
    out += digits;
  } else if (static_cast<std::size_t>(before) >= digits.size()) {
    // Here every digit lies before the point: 1.5e20 gives "15" followed by 19 zeros, with no
    // point.
    out += digits;
    out.append(static_cast<std::size_t>(before) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(before));
    out += '.';
    out.append(digits, static_cast<std::size_t>(before), std::string::npos);
  }
}

// The text of one value under the general conversion of its kind.
std::string valueText(const db::Statement& row, int column, ValueKind kind) {
  // A null becomes an empty field, whatever the column's kind.
  if (row.isNull(column)) return {};
  std::string text;
  switch (kind) {
    case ValueKind::Text: return row.getText(column);
    case ValueKind::Number: {
      const std::int64_t whole = row.getInt(column);
      const double value = row.getDouble(column);
      // When the double equals the integer reading exactly, the value has no fraction and is
      // written as bare digits, so 42 stays "42".
      if (static_cast<double>(whole) == value)
        appendWhole(text, whole);
      else
        appendFraction(text, value);
      return text;
    }
    case ValueKind::DateTime: {
      const auto stamp = DateTime::parseStored(row.getText(column));
      // A stored time that does not parse fails this row only.
      if (!stamp) throw HandledError(error_number::kTypeMismatch, "Type mismatch");
      return stamp->toGeneral();
    }
    // Any nonzero value reads as True.
    case ValueKind::Boolean: return row.getInt(column) != 0 ? "True" : "False";
  }
  // This is reached only by a kind value outside the four listed cases.
  return text;
}

// The listed order is the column order in the file; a true third field quotes that column on every
// row.
constexpr ReportColumn kTasksColumns[] = {
    {"timestampbegin", ValueKind::DateTime},
    {"timestampend", ValueKind::DateTime},
    {"callid", ValueKind::Text},
    {"taskid", ValueKind::Text},
    {"tasktype", ValueKind::Text},
    {"durationInSeconds", ValueKind::Number},
    {"fax", ValueKind::Boolean},
    {"sender", ValueKind::Text},
    {"numberofrecipients", ValueKind::Number},
    {"namerequestfor", ValueKind::Text},
    {"textnamereceived", ValueKind::Text, true},
    {"recordingreceived", ValueKind::Boolean},
    {"textnamesent", ValueKind::Text, true},
    {"recordingsent", ValueKind::Boolean},
};

constexpr ReportColumn kRecipientsColumns[] = {
    {"callid", ValueKind::Text},
    {"taskid", ValueKind::Text},
    {"recipient", ValueKind::Text},
    {"octelserialnumber", ValueKind::Text},
    {"corvaneserialnumber", ValueKind::Text},
    {"rejected", ValueKind::Boolean},
    {"recipientinfo", ValueKind::Text, true},
};

constexpr ReportColumn kRejectedRecipientsColumns[] = {
    {"callid", ValueKind::Text},
    {"taskid", ValueKind::Text},
    {"recipient", ValueKind::Text},
    {"octelserialnumber", ValueKind::Text},
    {"recipientinfo", ValueKind::Text, true},
};

constexpr ReportColumn kEventsColumns[] = {
    {"Timestamp", ValueKind::DateTime}, {"Milliseconds", ValueKind::Number}, {"Sequence", ValueKind::Number},
    {"Line", ValueKind::Number},        {"Data", ValueKind::Text, true},
};

}  // namespace

fs::path reportFileName(const Program& program, std::string_view kind, const DateTime& now) {
  std::string name = "TRAVIK-REPORT.";
  name += kind;
  name += '.';
  name += now.toMMDDYYYY();
  name += '.';
  name += now.toHHMMSS();
  name += ".csv";
  return fs::path(program.settings.outputPath) / name;
}

// errno is cleared first so that a code left by an earlier call is not reported as this call's
// cause.
void createOutputFile(std::ofstream& out, const fs::path& file) {
  errno = 0;
  out.open(file, std::ios::binary | std::ios::trunc);
  if (!out) throwFileError(errno, file);
}

void writeOutputText(std::ofstream& out, std::string_view text, const fs::path& file) {
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throwFileError(errno, file);
}

void closeOutputFile(std::ofstream& out, const fs::path& file) {
  errno = 0;
  out.close();
  if (!out) throwFileError(errno, file);
}

int requireColumn(const db::Statement& records, const char* name) {
  const int index = records.columnIndex(name);
  // columnIndex gives a negative index for a name the selection lacks; the name is appended so the
  // error line shows which one.
  if (index < 0)
    throw HandledError(
        error_number::kItemNotFound,
        std::string("Item cannot be found in the collection corresponding to the requested name or ordinal: ") + name);
  return index;
}

ReportFile writeRowLines(Program& program, std::string_view procedure, db::Statement& records, OutputFile& out,
                         const std::function<void(std::string&)>& formatRow) {
  ReportFile file;
  bool cut = false;  // the file lacks every line from some row on
  std::string line;
  // Rows count from 1, so the first stop check falls at row 4096 rather than before the first row.
  for (std::size_t row = 1;; ++row) {
    // A long report is a place where a stop request is honoured.
    if (row % kRowsBetweenStopChecks == 0) program.host.honourStop();
    bool more = false;
    // A selection that cannot be read further would fail the same way at every row.
    if (!guard(program, procedure, [&] { more = records.step(); })) {
      cut = true;
      break;
    }
    if (!more) break;
    line.clear();
    if (!guard(program, procedure, [&] { formatRow(line); })) {
      ++file.lostRows;  // this row's line is lost; the others still come
      continue;
    }
    // A failed write leaves the file without every later line, so the loop stops here instead of
    // skipping one row.
    if (!guard(program, procedure, [&] { out.write(line); })) {
      cut = true;
      break;
    }
  }
  // A cut file never takes the report's name: the temporary one goes.
  file.written = !cut && guard(program, procedure, [&] { out.commit(); });
  return file;
}

ReportFile writeReport(Program& program, const ReportLayout& layout, std::string_view selection) {
  const std::string_view procedure = layout.procedure;
  db::Statement records;
  std::vector<int> columns;
  columns.reserve(layout.columns.size());

  // Open the record set and find every listed column before a file exists, so
  // that a failing selection leaves nothing behind.
  if (!guard(program, procedure, [&] {
        records = program.db.prepare(selection);
        // columns[i] holds the selection's index for layout.columns[i]; the row formatter below
        // relies on this shared order.
        for (const ReportColumn& column : layout.columns) columns.push_back(requireColumn(records, column.name));
      }))
    return {};

  std::optional<OutputFile> out;
  // The file is created only after every column was found, and its name takes the current time.
  if (!guard(program, procedure, [&] { out.emplace(reportFileName(program, layout.kind, program.host.now())); }))
    return {};

  std::string line;
  if (!guard(program, procedure, [&] {
        for (std::size_t i = 0; i < columns.size(); ++i) {
          if (i) line += ',';
          // Header names come from the selection's result, read through the indices resolved
          // above.
          line += records.columnName(columns[i]);
        }
        line += "\r\n";
        // If the header cannot be written, an empty ReportFile is returned and the OutputFile's
        // destructor removes the temporary file.
        out->write(line);
      }))
    return {};

  // A conversion error thrown from valueText or appendFraction leaves this lambda, and
  // writeRowLines counts that row as lost.
  return writeRowLines(program, procedure, records, *out, [&](std::string& rowLine) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) rowLine += ',';
      const ReportColumn& column = layout.columns[i];
      appendCsvField(rowLine, valueText(records, columns[i], column.kind), column.quoted,
                     column.kind == ValueKind::Text);
    }
    rowLine += "\r\n";
  });
}

// Each report kind pairs its file-name kind, the procedure named in error lines and its column
// table with the caller's selection.
ReportFile reportTasks(Program& program, std::string_view selection) {
  return writeReport(program, {"Tasks", "reportTasks()", kTasksColumns}, selection);
}

ReportFile reportRecipients(Program& program, std::string_view selection) {
  return writeReport(program, {"Recipients", "reportRecipients()", kRecipientsColumns}, selection);
}

ReportFile reportRejectedRecipients(Program& program, std::string_view selection) {
  return writeReport(program, {"RejectedRecipients", "reportRejectedRecipients()", kRejectedRecipientsColumns},
                     selection);
}

ReportFile reportEvents(Program& program, std::string_view selection) {
  return writeReport(program, {"Events", "reportEvents()", kEventsColumns}, selection);
}

}  // namespace travik
