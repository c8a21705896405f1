/*
 * Shows one GridQuery's rows in a Qt table model without holding them all. setQuery reads every
 * matching row's rowid and a fingerprint of its order values once; after that, cells are fetched a
 * page at a time by rowid, and a few recently used pages are kept. readPage checks each fetched
 * row's fingerprint against the stored key and notes rows it cannot match; a queued dropGoneRows
 * later removes them on the event loop rather than during a read. Prepared statements are cached
 * by SQL text and dropped when the connection's handle changes, and forEachRow walks every page
 * for a save while holding removals off.
 */
#include "admin/models/query_model.h"

#include <algorithm>
#include <limits>

namespace travik {

namespace {

// Resets a statement when the read that stepped it ends, however it ends.
class ResetOnExit {
 public:
  // Holds a reference, so the statement, which lives in statements_, must outlive the guard.
  explicit ResetOnExit(db::Statement& statement) : statement_(statement) {}
  ~ResetOnExit() { statement_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  db::Statement& statement_;
};

// parameter(3) gives "?3".
std::string parameter(std::size_t number) { return "?" + std::to_string(number); }

// A fingerprint of count values of a statement's row from column first on:
// FNV-1a over each value's type, length and bytes.
std::uint64_t fingerprint(const db::Statement& statement, int first, int count) {
  // The type is mixed in first, so NULL, integer 1 and text "1" fingerprint differently, and a
  // text's length goes in before its bytes.
  std::uint64_t hash = 14695981039346656037ULL;
  auto mix = [&hash](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= bytes[i];
      hash *= 1099511628211ULL;
    }
  };
  for (int column = first; column < first + count; ++column) {
    const int type = statement.type(column);
    mix(&type, sizeof type);
    if (type == SQLITE_INTEGER) {
      const std::int64_t number = statement.getInt(column);
      mix(&number, sizeof number);
    } else if (type == SQLITE_FLOAT) {
      const double real = statement.getDouble(column);
      mix(&real, sizeof real);
    } else if (type != SQLITE_NULL) {
      const std::string_view text = statement.getTextView(column);
      const std::size_t size = text.size();
      mix(&size, sizeof size);
      mix(text.data(), size);
    }
  }
  return hash;
}

}  // namespace

// Parameters are numbered from 1; a monostate binds NULL.
void bindValue(db::Statement& statement, int index, const SqlValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value))
    statement.bind(index, *number);
  else if (const auto* real = std::get_if<double>(&value))
    statement.bind(index, *real);
  else if (const auto* text = std::get_if<std::string>(&value))
    statement.bind(index, *text);
  else
    statement.bindNull(index);
}

// Every type other than NULL, integer and real, text included, comes back as a std::string through
// getText.
SqlValue columnValue(const db::Statement& statement, int column) {
  switch (statement.type(column)) {
    case SQLITE_NULL: return std::monostate();
    case SQLITE_INTEGER: return statement.getInt(column);
    case SQLITE_FLOAT: return statement.getDouble(column);
    default: return statement.getText(column);
  }
}

// NULL reads as an empty string and integers read in decimal.
QString storedText(const SqlValue& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return QString::number(*number);
  if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
  if (const auto* real = std::get_if<double>(&value)) {
    // The text SQLite itself gives a real value.
    char* printed = sqlite3_mprintf("%!.15g", *real);
    const QString result = QString::fromUtf8(printed);
    sqlite3_free(printed);
    return result;
  }
  return {};
}

// A page size below 1 becomes 1, so index / pageRows_ cannot divide by zero; until textOf is
// replaced, every column reads as stored text.
QueryModel::QueryModel(QObject* parent, int pageRows) : QAbstractTableModel(parent), pageRows_(std::max(pageRows, 1)) {
  textOf = [](const QString&) -> CellText { return storedText; };
}

// ---------------------------------------------------------------- the query's SQL

std::string QueryModel::selectFrom() const {
  // The order keys and rowid follow the shown fields: fields "a, b" with orderBy {t} give "select
  // a, b, t, rowid from T". setQuery and readPage count on these being the last keyColumns_
  // columns.
  std::string select = "select " + query_.fields;
  for (const std::string& key : query_.orderBy) select += ", " + key;
  return select + ", rowid from " + query_.table;
}

// rowid is column 0 and the order keys follow it, as readKeys and findRow read them.
std::string QueryModel::keysFrom() const {
  std::string select = "select rowid";
  for (const std::string& key : query_.orderBy) select += ", " + key;
  return select + " from " + query_.table;
}

// The parentheses keep an "or" in the filter from mixing with the conditions findRow appends.
std::string QueryModel::where() const { return query_.filter.empty() ? "" : " where (" + query_.filter + ")"; }

// The query's values take ?1 to ?n; findRow binds its search value as ?n+1.
void QueryModel::bindParameters(db::Statement& statement) const {
  for (std::size_t i = 0; i < query_.parameters.size(); ++i)
    bindValue(statement, static_cast<int>(i + 1), query_.parameters[i]);
}

db::Statement& QueryModel::statement(const std::string& sql) const {
  // A closed or missing connection throws here, and row() treats that as a failed read.
  if (!db_ || !db_->isOpen()) throw db::DbError(SQLITE_MISUSE, "Operation is not allowed when the object is closed.");
  // Statements prepared on an earlier handle are dropped, so a reopened connection gets freshly
  // prepared ones.
  if (db_->handle() != preparedOn_) {
    statements_.clear();
    preparedOn_ = db_->handle();
  }
  auto found = statements_.find(sql);
  if (found == statements_.end()) found = statements_.emplace(sql, db_->prepare(sql)).first;
  // The reference stays valid until statements_ is cleared by a handle change or by forget.
  return found->second;
}

QueryModel::Row QueryModel::readRow(const db::Statement& statement) const {
  const int count = statement.columnCount();
  Row row;
  row.reserve(static_cast<std::size_t>(count));
  // Every result column is read, the key columns and rowid included, so a Row is longer than the
  // shown fields.
  for (int column = 0; column < count; ++column) row.push_back(columnValue(statement, column));
  return row;
}

// ---------------------------------------------------------------- reading

void QueryModel::readKeys() {
  // keys_ ends up holding the query's rows in its order, each as a rowid and a fingerprint; it
  // stops at INT_MAX rows because rows are addressed by int.
  std::string order;
  for (const std::string& key : query_.orderBy) order += (order.empty() ? "" : ", ") + key;
  // Ties are put in rowid order below: an index on the key columns then
  // gives the order without a sort, also where it holds further columns.
  db::Statement& s = statement(keysFrom() + where() + " order by " + (order.empty() ? "rowid" : order));
  ResetOnExit reset(s);
  bindParameters(s);
  // keyColumns_ counts rowid as well, so this is the number of order keys, fingerprinted from
  // column 1 on.
  const int orderValues = keyColumns_ - 1;
  while (keys_.size() < static_cast<std::size_t>(std::numeric_limits<int>::max()) && s.step())
    keys_.push_back({s.getInt(0), fingerprint(s, 1, orderValues)});
  // Each run of equal fingerprints is sorted by rowid: keys (9, f), (4, f), (7, g) become (4, f),
  // (9, f), (7, g).
  for (auto run = keys_.begin(); run != keys_.end();) {
    const auto end = std::find_if(run, keys_.end(), [&](const RowKey& key) { return key.order != run->order; });
    if (end - run > 1) std::sort(run, end, [](const RowKey& a, const RowKey& b) { return a.rowid < b.rowid; });
    run = end;
  }
}

std::vector<QueryModel::Row> QueryModel::readPage(int page) const {
  // With 100 rows per page and 250 rows, page 2 starts at row 200 and holds 50 rows.
  const int first = page * pageRows_;
  const int length = std::min(pageRows_, rowCount() - first);
  // One statement text for every page: the places a short page leaves are NULL.
  std::string sql = selectFrom() + " where rowid in (";
  for (int i = 1; i <= pageRows_; ++i) sql += (i > 1 ? ", " : "") + parameter(static_cast<std::size_t>(i));
  db::Statement& s = statement(sql + ")");
  ResetOnExit reset(s);
  // Kept sorted by rowid, so each result row, which SQLite may return in any order, is found by
  // binary search.
  std::vector<std::pair<std::int64_t, int>> places;  // rowid, place in the page
  for (int i = 0; i < pageRows_; ++i) {
    if (i >= length) {
      s.bindNull(i + 1);
      continue;
    }
    const std::int64_t rowid = keys_[static_cast<std::size_t>(first + i)].rowid;
    s.bind(i + 1, rowid);
    places.emplace_back(rowid, i);
  }
  std::sort(places.begin(), places.end());
  // Counts page reads; forget sets the count back to 0.
  ++pageReads_;
  std::vector<Row> rows(static_cast<std::size_t>(length));
  const int shown = static_cast<int>(texts_.size());
  while (s.step()) {
    // The rowid is the last column: the shown fields, then keyColumns_ - 1 order values, then
    // rowid.
    const std::int64_t rowid = s.getInt(shown + keyColumns_ - 1);
    const auto place = std::lower_bound(places.begin(), places.end(), std::make_pair(rowid, 0));
    if (place == places.end() || place->first != rowid) continue;
    // A rowid SQLite gave to another row since is not this grid's row.
    if (fingerprint(s, shown, keyColumns_ - 1) != keys_[static_cast<std::size_t>(first + place->second)].order)
      continue;
    rows[static_cast<std::size_t>(place->second)] = readRow(s);
  }
  // A place no result filled is a row deleted, or with changed order values, since readKeys ran;
  // it stays an empty Row and is noted for removal.
  for (int i = 0; i < length; ++i)
    if (rows[static_cast<std::size_t>(i)].empty()) noteGone(first + i);
  return rows;
}

std::map<int, std::vector<QueryModel::Row>>::iterator QueryModel::holdPage(int page, std::vector<Row> rows) const {
  // The newest page goes to the front of recent_; beyond kKeptPages, the least recently used page
  // is erased.
  const auto held = pages_.emplace(page, std::move(rows)).first;
  recent_.push_front(page);
  while (static_cast<int>(recent_.size()) > kKeptPages) {
    pages_.erase(recent_.back());
    recent_.pop_back();
  }
  return held;
}

const QueryModel::Row* QueryModel::row(int index) const {
  // Besides range errors, null comes back while rows are being dropped, while reads are held back
  // (noting that one was wanted), when a page read throws, and for a gone row.
  if (index < 0 || index >= rowCount() || dropping_) return nullptr;
  const int page = index / pageRows_;
  auto found = pages_.find(page);
  if (found == pages_.end()) {
    if (readsHeld_) {
      heldBackRead_ = true;
      return nullptr;
    }
    std::vector<Row> rows;
    try {
      rows = readPage(page);
    } catch (const std::exception&) {
      return nullptr;  // read again at the next request
    }
    found = holdPage(page, std::move(rows));
  } else if (recent_.front() != page) {
    recent_.remove(page);
    recent_.push_front(page);
  }
  const std::size_t offset = static_cast<std::size_t>(index - page * pageRows_);
  if (offset >= found->second.size() || found->second[offset].empty()) return nullptr;
  // The pointer lasts only until the page leaves pages_.
  return &found->second[offset];
}

void QueryModel::noteGone(int index) const {
  // The index is a position in keys_ as it stands during the read; removal happens later.
  gone_.insert(index);
  queueDrop();
}

void QueryModel::queueDrop() const {
  // At most one call is posted until dropGoneRows runs and clears the flag.
  if (std::exchange(dropQueued_, true)) return;
  // The model itself does not change here, inside a read: what changes is
  // put off to the event loop, like a view's own updates.
  auto* model = const_cast<QueryModel*>(this);
  QMetaObject::invokeMethod(
      model, [model] { model->dropGoneRows(); }, Qt::QueuedConnection);
}

void QueryModel::dropGoneRows() {
  dropQueued_ = false;
  // A save under way keeps the rows where it counts them, and asks again at its end.
  if (saving_ > 0 || gone_.empty()) return;
  const std::set<int> gone = std::exchange(gone_, {});
  // Every held page is dropped, because removing a row shifts the positions of the rows after it;
  // pages are read again on demand.
  pages_.clear();
  recent_.clear();
  // While this is set, row() returns null, so views reacting to the removals read nothing stale.
  dropping_ = true;
  // The last runs first, so that the places of the runs before stay as they are.
  for (auto last = gone.rbegin(); last != gone.rend();) {
    auto first = last;
    while (std::next(first) != gone.rend() && *std::next(first) == *first - 1) ++first;
    beginRemoveRows(QModelIndex(), *first, *last);
    keys_.erase(keys_.begin() + *first, keys_.begin() + *last + 1);
    endRemoveRows();
    last = std::next(first);
  }
  dropping_ = false;
}

// ---------------------------------------------------------------- the model

void QueryModel::forget() {
  // gone_ is emptied too, so a drop already queued finds nothing; keyColumns_ and textOf are left
  // alone.
  db_ = nullptr;
  query_ = GridQuery();
  columns_.clear();
  texts_.clear();
  keys_.clear();
  pages_.clear();
  recent_.clear();
  gone_.clear();
  pageReads_ = 0;
  statements_.clear();
  preparedOn_ = nullptr;
  backgrounds_.clear();
}

void QueryModel::setQuery(db::Connection& db, GridQuery query) {
  // Begin and end of the reset enclose the whole change, the failure path included.
  beginResetModel();
  forget();
  db_ = &db;
  query_ = std::move(query);
  // One key column for each order key, plus rowid.
  keyColumns_ = static_cast<int>(query_.orderBy.size()) + 1;
  try {
    // "limit 0" returns no rows but gives the result's column names; the trailing keyColumns_
    // columns are not shown.
    db::Statement& s = statement(selectFrom() + " limit 0");
    const int shown = s.columnCount() - keyColumns_;
    for (int column = 0; column < shown; ++column) {
      columns_ << QString::fromStdString(s.columnName(column));
      texts_.push_back(textOf(columns_.back()));
    }
    readKeys();
    // The first page now: a query that cannot run fails here, not in a paint.
    if (!keys_.empty()) holdPage(0, readPage(0));
  } catch (...) {
    // On failure the model is left empty and the error goes on to the caller.
    forget();
    endResetModel();
    throw;
  }
  endResetModel();
}

void QueryModel::clear() {
  beginResetModel();
  forget();
  endResetModel();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
  // A valid parent gets no rows, as the model is a flat table.
  return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

int QueryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_.size(); }

QString QueryModel::cellText(int column, const SqlValue& value) const {
  // Each column's text function was chosen when the query was set; a column outside them reads
  // empty.
  if (column < 0 || column >= static_cast<int>(texts_.size())) return {};
  return texts_[static_cast<std::size_t>(column)](value);
}

bool QueryModel::showsStoredText(int column) const {
  return column >= 0 && column < static_cast<int>(texts_.size()) &&
         texts_[static_cast<std::size_t>(column)] == &storedText;
}

QString QueryModel::text(int row, int column) const {
  if (column < 0 || column >= columnCount()) return {};
  // A row that cannot be read now reads as empty text.
  const Row* cells = this->row(row);
  return cells ? cellText(column, (*cells)[static_cast<std::size_t>(column)]) : QString();
}

SqlValue QueryModel::value(int row, int column) const {
  if (column < 0 || column >= columnCount()) return {};
  const Row* cells = this->row(row);
  return cells ? (*cells)[static_cast<std::size_t>(column)] : SqlValue();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  if (role == Qt::DisplayRole) return text(index.row(), index.column());
  if (role == Qt::BackgroundRole) {
    // Backgrounds are keyed by rowid and column rather than position, so they stay with their row
    // when rows before it are dropped.
    const auto found = backgrounds_.find({keys_[static_cast<std::size_t>(index.row())].rowid, index.column()});
    if (found != backgrounds_.end()) return found->second;
  }
  return {};
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < columns_.size() ? QVariant(columns_[section]) : QVariant();
  // Each row's heading is empty text.
  return QVariant(QString());
}

int QueryModel::findRow(int column, const QString& value) const {
  if (column < 0 || column >= columns_.size() || keys_.empty()) return -1;
  try {
    // The range between the upper- and the lower-case spelling holds every
    // ASCII case variant, and lets an index on the column find them.
    const std::string name = columns_[column].toStdString();
    // The searched value takes the placeholder after the query's own, so the filter keeps its ?1
    // to ?n.
    const std::string v = parameter(query_.parameters.size() + 1);
    std::string sql = keysFrom() + " where ";
    if (!query_.filter.empty()) sql += "(" + query_.filter + ") and ";
    // For the value "ab", the nocase equality matches "AB", "Ab" and "ab", and the range from "AB"
    // to "ab" narrows the search to them.
    sql +=
        name + " = " + v + " collate nocase and " + name + " >= upper(" + v + ") and " + name + " <= lower(" + v + ")";
    db::Statement& s = statement(sql);
    std::vector<std::pair<std::int64_t, std::uint64_t>> matches;
    {
      ResetOnExit reset(s);
      bindParameters(s);
      s.bind(static_cast<int>(query_.parameters.size() + 1), value.toStdString());
      while (s.step()) matches.emplace_back(s.getInt(0), fingerprint(s, 1, keyColumns_ - 1));
    }
    // Sorted by rowid, then fingerprint, for the binary search below.
    std::sort(matches.begin(), matches.end());
    // The first of the grid's own rows among them.
    for (std::size_t index = 0; index < keys_.size(); ++index) {
      const RowKey& key = keys_[index];
      const auto match = std::lower_bound(matches.begin(), matches.end(), std::make_pair(key.rowid, std::uint64_t{0}));
      if (match != matches.end() && match->first == key.rowid && match->second == key.order &&
          !gone_.contains(static_cast<int>(index)))
        return static_cast<int>(index);
    }
    return -1;
  } catch (const std::exception&) {
    // Any database error reads as not found.
    return -1;
  }
}

void QueryModel::forEachRow(const std::function<void(const std::vector<SqlValue>& cells)>& visit) const {
  // Counts the save while it runs, however it ends.
  struct Saving {
    explicit Saving(int& count) : count_(count) { ++count_; }
    ~Saving() { --count_; }
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;
    int& count_;
  };
  {
    Saving saving(saving_);
    // The page count rounds up: 250 rows at 100 per page make 3 pages.
    const int pages = (rowCount() + pageRows_ - 1) / pageRows_;
    for (int page = 0; page < pages; ++page) {
      const auto held = pages_.find(page);
      // A page read here is not kept: the pages the grid shows stay as they are.
      const std::vector<Row> read = held == pages_.end() ? readPage(page) : std::vector<Row>();
      for (const Row& cells : held == pages_.end() ? read : held->second)
        if (!cells.empty()) visit(cells);
    }
  }
  // If a drop is already queued, queueDrop posts nothing more.
  if (!gone_.empty()) queueDrop();
}

void QueryModel::setBackground(int row, int firstColumn, int lastColumn, const QColor& colour) {
  // A row out of range does nothing; columns are clamped to the model's columns.
  if (row < 0 || row >= rowCount()) return;
  const std::int64_t rowid = keys_[static_cast<std::size_t>(row)].rowid;
  for (int column = std::max(firstColumn, 0); column <= lastColumn && column < columnCount(); ++column)
    backgrounds_[{rowid, column}] = colour;
  // Signals the clamped range so views repaint those cells.
  emit dataChanged(index(row, std::max(firstColumn, 0)), index(row, std::min(lastColumn, columnCount() - 1)));
}

}  // namespace travik
