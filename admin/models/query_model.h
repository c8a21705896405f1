// A read-only table model over the rows of one query: what every bound grid
// of the console shows (calls, errors, tasks, recipients, events, totals).
//
// A grid shows the rows its query selected when it was set, in the query's
// order, and no others, however the tables change while it is open: the
// model takes the keys of those rows in one short read (each row's rowid and
// a fingerprint of its order values, 16 bytes a row) and reads a page of rows
// by their keys when the view asks for a row it has not got.  A row stored
// later is not shown.  A row removed since (the retention, a line walked
// again) has nothing left to show: it leaves the grid once its page is read,
// and so does a row whose rowid SQLite has given to another row meanwhile,
// which the fingerprint tells.  The rest keep their order without a gap.
// Only a few pages are kept, so the cost of a grid grows only by its keys.
// Every read is one short statement that is reset before the read returns:
// no statement and no read transaction stays open between two reads, so the
// service, which shares the file, never waits on the console longer than one
// read, and its checkpoints are never held up.
//
// The order is the query's key columns with the rowid breaking ties, which is
// the order an index on the key columns gives; NULL comes first, as SQLite
// sorts it.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/db.h"

namespace travik {

// A stored value as SQLite gives it: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The rows a grid shows: one table's rows, filtered, in the order of a key.
struct GridQuery {
  std::string fields;                // the select list: the grid's columns, in its order
  std::string table;                 // the table the rows come from
  std::string filter;                // a condition on ?1 .. ?n, or empty for every row
  std::vector<SqlValue> parameters;  // bound to ?1 .. ?n of the filter
  std::vector<std::string> orderBy;  // the key columns; empty: the table's own (rowid) order
};

class QueryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // How a stored value of one column reads in the grid.
  using CellText = QString (*)(const SqlValue& value);

  static constexpr int kPageRows = 128;
  static constexpr int kKeptPages = 8;

  explicit QueryModel(QObject* parent = nullptr, int pageRows = kPageRows);

  // Shows the rows of the query: takes their keys and reads the first page.
  // Throws (and shows what it showed before) when the query cannot run.
  void setQuery(db::Connection& db, GridQuery query);
  // No rows and no columns.
  void clear();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // A cell as the grid shows it, and its stored value.  A row that cannot be
  // read (the database failed, or the row is gone and about to leave) reads
  // empty.
  QString text(int row, int column) const;
  SqlValue value(int row, int column) const;
  const QStringList& columnNames() const { return columns_; }
  // The first row of the grid whose stored value in column equals value
  // without regard to (ASCII) case; -1 when none.  Asks the database, not the
  // pages.
  int findRow(int column, const QString& value) const;
  // Paints cells of one row (the events window marks the call's first event).
  void setBackground(int row, int firstColumn, int lastColumn, const QColor& colour);

  // Every row of the grid in its order, for saving it: a page held is taken
  // as the grid shows it, the others are read a page at a time, each by its
  // own short statement.  A row found gone meanwhile is left out, and leaves
  // the grid too.  The row's first columnCount() values are its cells.
  void forEachRow(const std::function<void(const std::vector<SqlValue>& cells)>& visit) const;
  // The text of one cell value of a column, as text() gives it.
  QString cellText(int column, const SqlValue& value) const;
  // Whether the column shows its stored text as it is.
  bool showsStoredText(int column) const;

  // How a column's values read, chosen by its name; by default the stored text.
  std::function<CellText(const QString& columnName)> textOf;

  // Pages read from the database since the query was set (tests watch the paging).
  int pageReads() const { return pageReads_; }

  // While the windows repaint from inside a running statement, no other
  // statement may use the connection: a row of a page not kept then reads
  // as empty, and its page is read when the row is next asked for.
  static void holdReads(bool held) { readsHeld_ = held; }
  // Whether a row read empty so since the last look; forgets it.
  static bool takeHeldBackRead() { return std::exchange(heldBackRead_, false); }

 private:
  // The shown cells, then the key columns and the rowid; empty for a row that
  // is gone.
  using Row = std::vector<SqlValue>;
  // A row of the grid: its rowid and a fingerprint of its order values.
  struct RowKey {
    std::int64_t rowid;
    std::uint64_t order;
  };

  // Back to no query, no rows and no columns (inside a model reset).
  void forget();
  void readKeys();
  const Row* row(int index) const;
  std::vector<Row> readPage(int page) const;
  // Keeps a page read, as the most recently used; the least recently used
  // beyond kKeptPages are dropped.
  std::map<int, std::vector<Row>>::iterator holdPage(int page, std::vector<Row> rows) const;
  // Takes the rows gone since the grid was set out of it: at the next turn of
  // the event loop, as a view may not lose rows while it paints.
  void noteGone(int index) const;
  void queueDrop() const;
  void dropGoneRows();
  db::Statement& statement(const std::string& sql) const;
  void bindParameters(db::Statement& statement) const;
  // " where <filter>", or nothing for every row.
  std::string where() const;
  // "select <fields>, <key columns>, rowid from <table>"
  std::string selectFrom() const;
  // "select rowid, <key columns> from <table>": a row's key.
  std::string keysFrom() const;
  Row readRow(const db::Statement& statement) const;

  int pageRows_;
  db::Connection* db_ = nullptr;
  GridQuery query_;
  QStringList columns_;
  std::vector<CellText> texts_;
  int keyColumns_ = 0;  // the key columns and the rowid, after the shown cells
  std::vector<RowKey> keys_;
  mutable std::map<int, std::vector<Row>> pages_;
  mutable std::list<int> recent_;  // page numbers, most recently used first
  mutable std::set<int> gone_;     // rows found gone, still to take out
  mutable bool dropQueued_ = false;
  mutable int saving_ = 0;  // rows are being saved: none is taken out meanwhile
  bool dropping_ = false;   // rows are being taken out: none is read meanwhile
  mutable int pageReads_ = 0;
  // Prepared once per text and reset after every use; dropped when the
  // connection is reopened.
  mutable std::map<std::string, db::Statement> statements_;
  mutable sqlite3* preparedOn_ = nullptr;
  // By rowid, so that a mark stays on its row when rows before it leave.
  std::map<std::pair<std::int64_t, int>, QColor> backgrounds_;

  static inline bool readsHeld_ = false;
  static inline bool heldBackRead_ = false;
};

// Binds a value to a parameter (numbered from 1), and reads a column's value.
void bindValue(db::Statement& statement, int index, const SqlValue& value);
SqlValue columnValue(const db::Statement& statement, int column);
// The stored text of a value: empty for NULL, numbers as SQLite writes them.
QString storedText(const SqlValue& value);

}  // namespace travik
