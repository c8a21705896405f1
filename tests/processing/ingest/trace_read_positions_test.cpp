// Reading a trace folder that the gateway is still writing: each file is read
// from where the previous run left it, complete lines only, and every event
// is stored once however the runs cut the folder.
#include "processing/ingest/trace_read_positions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <tuple>

#include "processing/ingest/trace_log_parser.h"
#include "processing/run/process_logs.h"
#include "processing/runtime/activity_log.h"
#include "processing/runtime/database_schema.h"
#include "processing/runtime/file_times.h"
#include "tests/support/test_program.h"

namespace travik {
namespace {

namespace fs = std::filesystem;

// The clock of every run here; far from a daylight-saving change.
const DateTime kNow(2024, 6, 12, 12, 0, 0);

std::string traceLine(const DateTime& t, int milliseconds, int line, const std::string& text,
                      const char* end = "\r\n") {
  // Forty bytes hold the 23-character stamp and its terminator with room to spare, and snprintf
  // cuts rather than overruns if a field is wider.
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d-%02d:%02d:%02d.%03d", t.year(), t.month(), t.day(), t.hour(),
                t.minute(), t.second(), milliseconds);
  return std::string(stamp) + " 00000000 Line " + std::to_string(line) + ": " + text + end;
}

// Each test gets a fresh TestProgram with its clock at kNow and its activity log open, so log()
// and notices() see everything its runs write.
class ReadPositions : public ::testing::Test {
 protected:
  ReadPositions() {
    tp.host.clock = kNow;
    tp.openLog();
  }

  // The modification time is set after the write because the write itself leaves the file stamped
  // with the machine's current time, not the test's clock.
  fs::path put(const std::string& name, const std::string& bytes, const DateTime& modified) {
    const fs::path path = tp.traceFolder() / name;
    test::writeFile(path, bytes);
    setFileModificationTime(path, modified);
    return path;
  }
  // Rewrites the file as its old bytes (none if absent) followed by `bytes`, so earlier bytes keep
  // their offsets and a later run sees only growth.
  fs::path append(const std::string& name, const std::string& bytes, const DateTime& modified) {
    const fs::path path = tp.traceFolder() / name;
    return put(name, (fs::exists(path) ? test::readFile(path) : std::string()) + bytes, modified);
  }
  void run() { processLogs(*tp); }
  std::vector<std::string> events() {
    // Rows come back in insertion order with fields joined by '|', the form the expectations below
    // compare against.
    return tp.rows("select Timestamp, Milliseconds, Sequence, Line, Data from Events order by rowid");
  }
  std::vector<std::string> texts() { return tp.rows("select Data from Events order by rowid"); }
  std::string log() {
    flushActivityLog(*tp);
    return test::readFile(tp->activityLog.fileName);
  }
  int notices() {
    // Counts the recorded entries with event id 16 over every run of this fixture's program so
    // far, not just the last run.
    return static_cast<int>(std::count_if(tp.events.entries.begin(), tp.events.entries.end(),
                                          [](const auto& entry) { return entry.eventId == 16; }));
  }

  test::TestProgram tp;
  // 11:00:00, an hour before the clock, so its events are neither ahead of the clock nor old
  // enough to be dropped.
  const DateTime t0 = kNow.addHours(-1);
};

TEST_F(ReadPositions, ALineCutByTheGatewayIsStoredWholeOnceItsLineEndArrives) {
  const std::string whole = traceLine(t0, 0, 1, "Receive text name for mailbox 1234");
  // The first run sees one complete line and a 50-byte fragment. Only the complete line may be
  // stored, and the fragment must be read again from its start later.
  append("MVLOG.1", traceLine(t0, 0, 2, "first") + whole.substr(0, 50), t0);
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"first"});

  append("MVLOG.1", whole.substr(50, whole.size() - 51), t0);  // all but the LF of its CR LF
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"first"});
  EXPECT_EQ(notices(), 1);  // a CR alone at the end completes nothing yet

  append("MVLOG.1", "\n", t0);
  run();
  // The line split across three runs is stored with its full text, so it was parsed from its stamp
  // and not from where an earlier run stopped.
  EXPECT_EQ(texts(), (std::vector<std::string>{"first", "Receive text name for mailbox 1234"}));
  // A run with no new bytes; handledErrorCount staying 0 shows that neither fragment was ever
  // reported as a damaged line.
  run();
  EXPECT_EQ(notices(), 2);
  EXPECT_EQ(tp->handledErrorCount, 0);
}

// Bytes this process has read so far (read(2), pread(2) and the like).
std::int64_t bytesRead() {
  // /proc/self/io lists "name: value" pairs. The loop reads pairs until it meets rchar, the count
  // of bytes passed through read-like calls. It returns -1 when the file or the field is missing.
  std::ifstream io("/proc/self/io");
  std::string field;
  std::int64_t value = 0;
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return -1;
}

TEST_F(ReadPositions, ALineThatNeverEndsCostsLaterRunsOnlyItsNewBytes) {
  const fs::path path = put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  // Extending the file to 64 MiB adds zero bytes with no CR LF, so everything after line "a" is
  // one line that has not ended.
  ASSERT_EQ(::truncate(path.c_str(), 64 << 20), 0);  // a sparse stretch without a line end
  const auto add = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
    setFileModificationTime(path, t0);
  };
  add(traceLine(t0, 1, 1, "b", ""));
  run();
  // The first run has already scanned the 64 MiB once. Two more runs with nothing new must read
  // under 4 MiB together, so the unfinished line is not scanned again from its start.
  const std::int64_t before = bytesRead();
  run();
  run();
  EXPECT_LT(bytesRead() - before, 4 << 20);
  add(" more\r\n");
  run();
  // Still measured from `before`: the run after the 7 appended bytes may add at most about 4 MiB
  // more.
  EXPECT_LT(bytesRead() - before, 8 << 20);
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b more"}));
}

TEST_F(ReadPositions, ALastLineWithoutItsLineEndIsTakenOnceANewerFileExists) {
  // "b" has no line end and sits in the newest file, so the first run waits for it.
  put("MVLOG.1", traceLine(t0, 0, 1, "a") + traceLine(t0, 1, 1, "b", ""), t0);
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"a"});
  put("MVLOG.2", traceLine(t0.addSeconds(1), 0, 1, "c") + traceLine(t0.addSeconds(1), 1, 1, "d", ""), t0.addSeconds(1));
  run();
  // Once MVLOG.2 exists, "b" counts as finished even without its CR LF. "d", now last in the
  // newest file, still waits.
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ReadPositions, EventsOfTheNewestStoredMillisecondAreNotDroppedAndKeepTheirSequence) {
  // Two events of one millisecond on line 1 with the same text are two events.
  const std::string first = traceLine(t0, 500, 1, "Received 1") + traceLine(t0, 500, 2, "other line");
  const std::string second = traceLine(t0, 500, 1, "Received 1") + traceLine(t0, 500, 3, "third");
  append("MVLOG.1", first, t0);
  run();
  append("MVLOG.1", second, t0);  // modified in the same second as the newest stored event
  run();
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "2024-06-12 11:00:00|500|1|1|Received 1", "2024-06-12 11:00:00|500|2|2|other line",
                          "2024-06-12 11:00:00|500|3|1|Received 1", "2024-06-12 11:00:00|500|4|3|third"}));
}

TEST_F(ReadPositions, EventsStampedLaterThanADayAheadAreReportedOnceAndBarNothing) {
  append("MVLOG.1",
         traceLine(kNow.addHours(25), 0, 1, "damaged") + traceLine(kNow.addHours(23), 0, 1, "clock ahead") +
             traceLine(t0, 0, 1, "after"),
         t0);
  run();
  EXPECT_EQ(texts(), (std::vector<std::string>{"clock ahead", "after"}));
  EXPECT_EQ(tp->handledErrorCount, 1);
  EXPECT_NE(log().find("(error):5 (1 trace line of MVLOG.1 is stamped more than a day after the program's clock and "
                       "was not stored) in procedure ProcessLogFile"),
            std::string::npos);

  append("MVLOG.1", traceLine(t0.addSeconds(1), 0, 1, "later"), t0.addSeconds(1));
  run();
  EXPECT_EQ(texts(), (std::vector<std::string>{"clock ahead", "after", "later"}));
  // The next run resumes past the dropped line, so it is not reported a second time.
  EXPECT_EQ(tp->handledErrorCount, 1);
}

TEST_F(ReadPositions, StampsThatGoBackAreStoredInFileAndAcrossRuns) {
  append("MVLOG.1", traceLine(t0.addMinutes(30), 0, 1, "b") + traceLine(t0, 0, 1, "a again"), t0.addMinutes(30));
  run();
  append("MVLOG.1", traceLine(t0.addMinutes(10), 0, 1, "c after the clock went back"), t0.addMinutes(30));
  run();
  // "a again" (11:00) follows "b" (11:30) in one file, and "c" (11:10) arrives in a later run. All
  // are stored in file order, none skipped for being older than the newest stored event.
  EXPECT_EQ(texts(), (std::vector<std::string>{"b", "a again", "c after the clock went back"}));
}

TEST_F(ReadPositions, AnHourRepeatedByAClockSetBackIsStoredWholeAndItsCopyAddsNothing) {
  const std::string firstPass = traceLine(t0, 123, 1, "Call Received.") + traceLine(t0.addMinutes(59), 0, 1, "a");
  const std::string secondPass = traceLine(t0, 123, 1, "Call Received.") + traceLine(t0.addMinutes(1), 0, 1, "b");
  append("MVLOG.1", firstPass, t0.addMinutes(59));
  run();
  append("MVLOG.1", secondPass, t0.addMinutes(59));
  run();
  // The second pass repeats the first pass's opening event exactly, and it is stored as a second
  // occurrence.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Call Received.", "a", "Call Received.", "b"}));
  put("MVLOG.copy", firstPass + secondPass, t0.addMinutes(60));
  // The copy holds both passes. Each of its events matches a stored occurrence, including both
  // "Call Received." lines, so nothing is added.
  run();
  EXPECT_EQ(texts().size(), 4u);
}

TEST_F(ReadPositions, ACopyOrAnExportInTheTraceFolderAddsNothing) {
  const std::string bytes =
      traceLine(t0, 0, 1, "Call Received.") + traceLine(t0, 0, 1, "Call Received.") + traceLine(t0, 5, 2, "x");
  put("MVLOG.1", bytes, t0);
  run();
  ASSERT_EQ(events().size(), 3u);
  put("MVLOG.1.copy", bytes, t0.addSeconds(1));
  // The export's lines carry a prefix and a trailing space, yet they match stored events. Its
  // single "Call Received." adds nothing while two are stored.
  put("MVLOG.TRAVIK.export.log",
      " MVLOG 0000 0000 2024/06/12-11:00:00.000 00000000 Line 1: Call Received. \r\n"
      " MVLOG 0000 0000 2024/06/12-11:00:00.005 00000000 Line 2: x \r\n",
      t0.addSeconds(2));
  run();
  EXPECT_EQ(events().size(), 3u);

  // An event counts as stored as often as it is stored: a third occurrence is new.
  put("MVLOG.2", traceLine(t0, 0, 1, "Call Received.") + bytes, t0.addSeconds(3));
  // MVLOG.2 holds "Call Received." three times against two stored, so exactly one row is added,
  // giving 4.
  run();
  EXPECT_EQ(tp.rows("select count(*) from Events where Data = 'Call Received.'"), std::vector<std::string>{"3"});
  EXPECT_EQ(events().size(), 4u);
}

TEST_F(ReadPositions, AFileReplacedUnderItsNameIsReadFromItsStart) {
  put("MVLOG.1", traceLine(t0, 0, 1, "old a") + traceLine(t0, 1, 1, "old b"), t0);
  run();
  // Every stamp here has the same length as before. Resuming at the old offset (two lines) would
  // skip "new a" and "new b", so all three being stored shows the file was read from byte 0.
  put("MVLOG.1",
      traceLine(t0.addSeconds(5), 0, 1, "new a") + traceLine(t0.addSeconds(5), 1, 1, "new b") +
          traceLine(t0.addSeconds(5), 2, 1, "new c"),
      t0.addSeconds(5));
  run();
  EXPECT_EQ(texts(), (std::vector<std::string>{"old a", "old b", "new a", "new b", "new c"}));
}

// However many, only the first counts: files that stay unreadable must not end the service.
TEST_F(ReadPositions, AnUnreadableFileIsReportedOnceAndReadWhenItCanBe) {
  put("MVLOG.1", traceLine(t0, 0, 1, "older"), t0);
  put("MVLOG.2", traceLine(t0.addSeconds(1), 0, 1, "newer"), t0.addSeconds(1));
  // 60 more unreadable files holding an event already in MVLOG.1, to show that further failures
  // add no handled errors.
  for (int i = 0; i < 60; ++i) put("MVLOG.3." + std::to_string(i), traceLine(t0, 0, 1, "older"), t0);
  bool locked = true;
  // Every open except MVLOG.2's fails the way open(2) does, with errno set. `locked` is captured
  // by reference so it can be cleared later.
  tp->openTraceFile = [&](const fs::path& path, int flags) {
    if (locked && path.filename() != "MVLOG.2") {
      errno = EACCES;
      return -1;
    }
    return ::open(path.c_str(), flags);
  };
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"newer"});
  // 61 files fail, but only the first counts as a handled error. The last one is still logged, as
  // the next check shows.
  EXPECT_EQ(tp->handledErrorCount, 1);
  EXPECT_NE(log().find("(error):70 (filesystem error: cannot open the trace file: Permission denied [" +
                       (tp.traceFolder() / "MVLOG.1").string() + "]) in procedure ProcessLogFile"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("cannot open the trace file: Permission denied [" + (tp.traceFolder() / "MVLOG.3.59").string() +
                       "]) in procedure ProcessLogFile"),
            std::string::npos);
  // The calls of what is stored are still rebuilt.
  EXPECT_NE(log().find("Processing calls for line 1..."), std::string::npos);

  // A second run with the files still locked adds no handled error.
  run();
  EXPECT_EQ(tp->handledErrorCount, 1);
  locked = false;
  run();
  // Once open succeeds, MVLOG.1's "older" is stored, and the 60 copies of that event add nothing.
  EXPECT_EQ(texts(), (std::vector<std::string>{"newer", "older"}));
  EXPECT_EQ(tp->handledErrorCount, 1);
}

TEST_F(ReadPositions, AFileWithoutReadPermissionWaitsForIt) {
  // Root can read a file of mode 000, so the test would prove nothing there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000; the open seam covers this case";
  const fs::path older = put("MVLOG.1", traceLine(t0, 0, 1, "older"), t0);
  put("MVLOG.2", traceLine(t0.addSeconds(1), 0, 1, "newer"), t0.addSeconds(1));
  fs::permissions(older, fs::perms::none);
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"newer"});
  fs::permissions(older, fs::perms::owner_read | fs::perms::owner_write);
  run();
  EXPECT_EQ(texts(), (std::vector<std::string>{"newer", "older"}));
  // The failed open of the first run is the only handled error. The retry that succeeds reports
  // nothing.
  EXPECT_EQ(tp->handledErrorCount, 1);
}

TEST_F(ReadPositions, AFifoPutInPlaceOfATraceFileIsSkippedWithoutBlocking) {
  put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  const fs::path second = put("MVLOG.2", traceLine(t0.addSeconds(1), 0, 1, "b"), t0.addSeconds(1));
  put("MVLOG.3", traceLine(t0.addSeconds(2), 0, 1, "c"), t0.addSeconds(2));
  // Between the listing and the parse of the file.
  tp.host.onYield = [&] {
    if (tp->statusMessage == "Parsing MVLOG.2..." && fs::is_regular_file(second)) {
      fs::remove(second);
      ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
    }
  };
  run();
  // The run must finish, so the FIFO is never opened in a way that waits for a writer. It is
  // reported as error 75, and MVLOG.3 is still read.
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(tp->handledErrorCount, 1);
  EXPECT_NE(log().find("(error):75 (MVLOG.2 is not a regular file, not read) in procedure ProcessLogFile"),
            std::string::npos);
}

TEST_F(ReadPositions, EntriesThatAreNoTraceFileAreNamedOnceNeverCountedAndNeverReadInAFolderBehindALink) {
  test::writeFile(tp.folder() / "elsewhere", traceLine(t0, 0, 1, "not for the database"));
  for (int i = 0; i < 60; ++i)
    fs::create_symlink(tp.folder() / "elsewhere", tp.traceFolder() / ("MVLOG.1." + std::to_string(i)));
  ASSERT_EQ(::mkfifo((tp.traceFolder() / "MVLOG.fifo").c_str(), 0600), 0);
  fs::create_directory(tp.traceFolder() / "MVLOG.folder");
  put("MVLOG.2", traceLine(t0.addSeconds(1), 0, 1, "b"), t0.addSeconds(1));
  fs::create_directory_symlink(tp.traceFolder(), tp.folder() / "linked");
  // The trace folder itself is reached through a link, and MVLOG.2 inside it is still read.
  tp->settings.logPath = (tp.folder() / "linked").string();
  // Two runs, so each link being named only once over both shows the name is not repeated per run.
  run();
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"b"});
  // The log lines for these entries say "(error):75", yet none counts as a handled error.
  EXPECT_EQ(tp->handledErrorCount, 0);
  const std::string text = log();
  std::size_t named = 0;
  // Each match moves `at` one byte on, so every occurrence is counted once.
  for (std::size_t at = 0; (at = text.find("is a symbolic link, not a trace file; not read", at)) != text.npos; ++at)
    ++named;
  EXPECT_EQ(named, 60u);
  for (const char* line : {"(error):75 (MVLOG.1.59 is a symbolic link, not a trace file; not read)",
                           "MVLOG.fifo is a FIFO, not a trace file", "MVLOG.folder is a folder, not a trace file"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(ReadPositions, ADamagedLineIsReportedByTheRunThatReadsItOnly) {
  // February 30 is not a date, so the second line is damaged and reported by this run.
  append("MVLOG.1", traceLine(t0, 0, 1, "good") + "2024/02/30-11:00:00.000 00000000 Line 1: bad date\r\n", t0);
  run();
  EXPECT_EQ(tp->handledErrorCount, 1);
  append("MVLOG.1", traceLine(t0.addSeconds(1), 0, 1, "more"), t0.addSeconds(1));
  run();
  EXPECT_EQ(texts(), (std::vector<std::string>{"good", "more"}));
  EXPECT_EQ(tp->handledErrorCount, 1);
}

TEST_F(ReadPositions, WhenTheNewestStoredEventCannotBeReadThatIsReportedInsteadOfTheNotice) {
  // This row has no valid time, so reading the newest stored event fails with error 13 in
  // processLogs.
  tp->db.exec("insert into Events values ('not a time', 0, 1, 1, 'damaged row')");
  put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  run();
  EXPECT_EQ(notices(), 0);
  EXPECT_EQ(log().find("All MVLOG.* files found"), std::string::npos);
  EXPECT_NE(log().find("(error):13 (Type mismatch: stored event time not a time) in procedure processLogs"),
            std::string::npos);
}

TEST_F(ReadPositions, PositionsOfFilesGoneOrOlderThanTheRetentionAreForgotten) {
  put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  put("MVLOG.2", traceLine(t0, 1, 1, "b"), t0.addSeconds(1));
  run();
  EXPECT_EQ(tp.rows("select count(*) from tracereadpositions"), std::vector<std::string>{"2"});
  fs::remove(tp.traceFolder() / "MVLOG.1");
  // MVLOG.2's modification time is t0 plus one second, so at this clock it is 72 hours and one
  // second old.
  tp.host.clock = t0.addHours(72).addSeconds(2);  // MVLOG.2 is just older than the retention
  run();
  EXPECT_TRUE(tp.rows("select path from tracereadpositions").empty());
}

TEST_F(ReadPositions, ADatabaseFromBeforeReadPositionsGetsTheirTable) {
  tp->db.exec("drop table tracereadpositions");
  tp->db.exec("PRAGMA user_version = 0");
  // With user_version at 0, the upgrade must create the table again and report Upgraded.
  ASSERT_EQ(schema::bringUpToDate(tp->db).outcome, schema::Upgrade::Upgraded);
  put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  run();
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"a"});
  EXPECT_EQ(tp->handledErrorCount, 0);
}

TEST_F(ReadPositions, ForgettingEveryPositionReadsTheFilesAgain) {
  put("MVLOG.1", traceLine(t0, 0, 1, "a"), t0);
  run();
  tp->db.exec("delete from Events");
  // With no positions, the next run reads MVLOG.1 from its start, so the event comes back.
  clearTraceReadPositions(tp->db);
  run();
  EXPECT_EQ(texts(), std::vector<std::string>{"a"});
}

// A trace with the cases a live folder meets: events of one millisecond on
// several lines, the same event twice in a millisecond, damaged and foreign
// lines, a clock that steps back, a line longer than is read whole.
std::string generatedTrace(std::mt19937& random, const DateTime& start, std::vector<std::size_t>& lineEnds) {
  // Texts are drawn from a short list, so equal events in one millisecond are common.
  const std::vector<std::string> texts = {"Call Received.", "Received 1", "Call Status = 3", "x"};
  std::string bytes;
  DateTime time = start;
  int millisecond = 0;
  // The index of the iteration that also emits the over-long line.
  const std::uint32_t longLine = random() % 160;
  for (std::uint32_t i = 0; i < 160; ++i) {
    // Numbered, so that the event read from its last bytes tells which they were.
    const std::size_t longEnd = bytes.size() + 2 * kMaximumTraceLineBytes + random() % kMaximumTraceLineBytes;
    // Numbered pieces ending in " " instead of CR LF are added until at least twice
    // kMaximumTraceLineBytes. They form one line with the ordinary line that follows.
    for (int n = 0; i == longLine && bytes.size() < longEnd; ++n)
      bytes += traceLine(time, 0, 1, std::to_string(n), " ");
    // How the clock moves before each line: kept (1 in 6), plus one millisecond, plus one second,
    // a step of -2 or +3 seconds, or a random millisecond (2 in 6).
    switch (random() % 6) {
      case 0: break;  // the same millisecond
      case 1: millisecond = (millisecond + 1) % 1000; break;
      case 2: time = time.addSeconds(1); break;
      case 3: time = time.addSeconds(random() % 3 == 0 ? -2 : 3); break;
      default: millisecond = static_cast<int>(random() % 1000); break;
    }
    const int line = static_cast<int>(random() % 3) + 1;
    // One line in 20 has an impossible date, one in 20 is not a trace line and ends in LF only,
    // and the rest are trace lines.
    switch (random() % 20) {
      case 0: bytes += "2024/02/30-11:00:00.000 00000000 Line 1: damaged\r\n"; break;
      case 1: bytes += "not a trace line\n"; break;
      default: bytes += traceLine(time, millisecond, line, texts[random() % texts.size()]); break;
    }
    // Every line end is recorded, damaged and foreign lines included, so roll-overs and the
    // long-line search fall on line boundaries.
    lineEnds.push_back(bytes.size());
  }
  return bytes;
}

// TRAVIK_PIECE_SEEDS=N tries seeds 1 to N (default 4).
TEST(ReadPositionsInPieces, AnyCutsStoreTheEventsThatOneRunStores) {
  const char* seeds = std::getenv("TRAVIK_PIECE_SEEDS");
  // A value strtoul cannot parse gives 0, and then no seed runs.
  const std::uint32_t lastSeed = seeds ? static_cast<std::uint32_t>(std::strtoul(seeds, nullptr, 10)) : 4;
  for (std::uint32_t seed = 1; seed <= lastSeed; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<std::size_t> lineEnds;
    const DateTime start = kNow.addHours(-2);
    const std::string trace = generatedTrace(random, start, lineEnds);
    // Roll-overs at line ends: file i holds [rolls[i], rolls[i+1]).
    std::vector<std::size_t> rolls = {0, lineEnds[random() % lineEnds.size()], lineEnds[random() % lineEnds.size()]};
    std::sort(rolls.begin(), rolls.end());
    rolls.push_back(trace.size());
    // Fills a folder with the trace up to byte `upTo`.
    auto fill = [&](test::TestProgram& tp, std::size_t upTo) {
      for (std::size_t file = 0; file + 1 < rolls.size(); ++file) {
        // A file whose first byte is at or past `upTo` does not exist yet. File 0 is always
        // written, even when it is empty.
        if (rolls[file] >= upTo && file > 0) break;
        const fs::path path = tp.traceFolder() / ("MVLOG." + std::to_string(file));
        test::writeFile(path, trace.substr(rolls[file], std::min(upTo, rolls[file + 1]) - rolls[file]));
        setFileModificationTime(path, start.addSeconds(static_cast<std::int64_t>(file)));
      }
    };
    // `whole` reads the complete folder in a single run and gives the expected rows.
    test::TestProgram whole;
    whole.host.clock = kNow;
    fill(whole, trace.size());
    processLogs(*whole);

    test::TestProgram pieces;
    pieces.host.clock = kNow;
    // Cuts anywhere, as many in the long line as in the rest.
    std::vector<std::size_t> cuts;
    std::size_t longFrom = 0, longBytes = 0;
    // Finds the longest span between consecutive line ends, the long line plus the line it ends
    // with: longFrom is its start and longBytes its length.
    for (std::size_t i = 0, from = 0; i < lineEnds.size(); from = lineEnds[i++])
      if (lineEnds[i] - from > longBytes) std::tie(longFrom, longBytes) = std::pair(from, lineEnds[i] - from);
    for (int i = 0; i < 6; ++i) {
      // Drawn over the bytes outside the long span, then shifted past it. For example, with
      // longFrom 1000 and longBytes 5000, at = 1200 becomes 6200.
      const std::size_t at = random() % (trace.size() - longBytes);
      cuts.push_back(i % 2 ? longFrom + random() % longBytes : at < longFrom ? at : at + longBytes);
    }
    std::sort(cuts.begin(), cuts.end());
    // The last run sees the complete trace, so both programs end up reading the same bytes.
    cuts.push_back(trace.size());
    for (const std::size_t cut : cuts) {
      fill(pieces, cut);
      processLogs(*pieces);
    }
    const std::string events = "select Timestamp, Milliseconds, Sequence, Line, Data from Events order by rowid";
    EXPECT_EQ(pieces.rows(events), whole.rows(events));
    const auto before = pieces.rows(events);
    // A further run with nothing new must leave every row, Sequence included, unchanged.
    processLogs(*pieces);
    EXPECT_EQ(pieces.rows(events), before);
  }
}

}  // namespace
}  // namespace travik
