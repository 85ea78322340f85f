#pragma once
#include "InputForm.h"
#include "SqlClause.h"
#include "TColumnDef.h"
#include "money/Amount.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class SqliteDb;
class ResultSet;
class StoreGrid;

/// Query kinds of a store.
enum QueryKinds {
    QueryAll = 2000,
    QueryRange = 2003,
    QueryAnalysisFirst = 2100,
    QueryAnalysisLast = 2113,
    QueryAnnual = 2114,
};

/// Edit modes set before an entry dialog opens.
enum EditModes { EditAdd = 1000, EditChange = 1001 };

/// Base of the table stores; no data of its own.
class TCustomMoney {
public:
    virtual ~TCustomMoney() = default;
};

/// The table store: the only path between the program and its database. One
/// object serves one table through the definitions in db.ini. Every statement
/// is kept in SqlText in the form users and diagnostics read, while the
/// statement that runs binds every value as a parameter. A refused statement
/// throws StoreError with the engine's message and leaves the store's fields
/// as they were.
class TMoney : public TCustomMoney {
public:
    static constexpr int kMaxColumns = 30;

    TMoney();
    ~TMoney() override;

    // Where the table lives.
    QString DatabaseFile = QStringLiteral("lumb.sqlite");
    QString DataFolder;
    QString DefinitionFile;
    QString TableName;

    std::array<TColumnDef, kMaxColumns> FieldDefs;
    int FieldCount = 0;

    /// The statement built last, as shown.
    QString SqlText;

    StoreGrid *Grid = nullptr;
    IInputForm *InputForm = nullptr;

    int EditMode = 0;
    bool InputValid = false;

    // Conditions of the view.
    int QueryKind = QueryAll;
    bool FilterOn = false;
    QDate BeginDate, EndDate, DayDate;
    SqlClause WhereClause;
    bool SearchOn = false;
    SqlClause SearchClause;
    bool OrderByMoney = false;

    // Analyses.
    QString GroupBy;
    bool AnalysisRangeOn = false;
    QString AnalysisBegin, AnalysisEnd;
    QString ApplyToFilter;

    // Statistics.
    int StatKind = 0;
    double StatValue = 0;
    Amount StatAmount;
    QString StatSql;

    int LastDeletedId = 0;

    // --- Definitions and the database file ---
    /// Opens DataFolder/DatabaseFile (creating it); replaces any earlier connection.
    void Connect();
    bool IsConnected() const { return bool(m_db); }
    SqliteDb &Connection() const;
    /// The connection, shared with every store on the same file (null before Connect).
    std::shared_ptr<SqliteDb> SharedConnection() const { return m_db; }
    int ReadFieldCount() const;
    /// Fills FieldDefs 1 … FieldCount from db.ini. More than 30 columns is a
    /// broken definition and is refused.
    void LoadFieldDefs();
    bool TableExists(const QString &name);
    void CreateTable();
    void DropTable();
    /// The opening sequence of a view: point at the user's folder, connect,
    /// load the definition, create the table when missing (or rebuild it).
    /// A record table gets its history triggers (History.h); the bound of
    /// the history comes from my.ini in the same folder ([history] limit).
    void Open(const QString &dataFolder, const QString &table, bool rebuild = false);
    /// Indexes that keep date ranges and per-category sums fast on a large ledger.
    void EnsureIndexes();

    // --- Queries and records ---
    void BuildSelect();
    /// The statement BuildSelect prepared, in both forms.
    const SqlClause &Query() const { return m_query; }
    /// Runs the SELECT; the rows go to the bound grid, which is set up
    /// (SetupGridColumns) at once, so no path that reopens a query can leave
    /// field names as headings or amounts without their format.
    void OpenQuery();
    /// The rows of the last OpenQuery.
    std::shared_ptr<const ResultSet> Rows() const { return m_rows; }
    /// Puts a number into the `column` cell of query row `row` of the rows in
    /// hand (figures a view computes for what it shows); the table is not
    /// written. The grid shows it once its columns are set up again.
    void SetRowNumber(int row, const QString &column, double value);
    /// Rounds the numbers of `column` in the rows in hand to `decimals`
    /// places, halves to the even neighbour (read as the decimal the number
    /// shows, so 12.345 is a half), and shows the rows again.
    void RoundColumnHalfEven(const QString &column, int decimals);
    void HideColumns(const QString &names);
    void SetDateClause();
    void SetYearMonthClause(int year, int month);
    void DefaultSort();
    /// Copies the grid's current row into the columns' values; the columns the
    /// grid does not show are read from the table for that row's id, so a
    /// change written back never takes them from another record.
    void ReadCurrentRow();
    /// Empties every column's value (a new record starts from nothing).
    void ClearValues();
    /// Puts the columns' values into the entry form and remembers them as the
    /// record the form was opened with.
    void FillForm();
    void InsertFromForm();
    /// Writes the form back onto its record. A column the form left as it was
    /// filled keeps the value the record holds now: when the record was
    /// changed while the form was open (on another computer of a shared
    /// ledger, by a repeat, an import), only what the user changed is written
    /// over it.
    void UpdateFromForm();
    void DeleteById(int id);
    void InsertValues(const QStringList &values);
    void UpdateValues(const QStringList &values, const QString &keyColumn, const QString &keyValue);
    int CountRows(const QString &table);
    int CountWhere(const QString &table, const QString &column, const QString &value);
    Amount SumWhere(const QString &table, const QString &column, const SqlClause &extra,
                    const QString &keyValue, const QString &keyColumn);
    /// The exact sums of `column` per value of `keyColumn` over the rows that
    /// meet `extra` (every row when it is empty), in one grouped pass.
    QHash<QString, Amount> SumsBy(const QString &table, const QString &column, const QString &keyColumn,
                                  const SqlClause &extra = {});
    int QueryCount(const SqlClause &statement);
    /// Up to 12 distinct values of `column` containing `text`, latest first.
    QStringList SuggestValues(const QString &table, const QString &text, const QString &column);
    /// Height of a suggestion list of n items: 15 pixels each below 7, else 130.
    static int SuggestListHeight(int items) { return items < 7 ? 15 * items : 130; }
    struct BudgetFigures { Amount actual; double percent = 0; };
    BudgetFigures BudgetActual(const QString &year, const QString &month, const QString &category,
                               Amount budget);
    QString QueryText(const SqlClause &statement, const QString &column);
    void QueryRows(const SqlClause &statement, const QString &columns, QStringList &list);
    void ReplaceValue(const QString &table, const QString &column, const QString &newValue,
                      const QString &oldValue);
    /// In each of `columns` of `table`, every value equal to `oldValue` becomes
    /// `newValue`, as one step of the history (one transaction, one undo):
    /// every column changes or none does. `view` and `what` describe the step.
    /// Returns the number of values changed.
    int ReplaceValues(const QString &table, const QStringList &columns, const QString &newValue,
                      const QString &oldValue, const QString &view = {}, const QString &what = {});

    // --- Analyses and totals ---
    void PrepareAnalysis();
    void RunAnalysis();
    void ComputeStat();

    /// The store's conditions as ComputeStat appends them.
    SqlClause ConditionSuffix() const;
    /// True while Rows() holds exactly what the store's SELECT gives: opened
    /// and nothing built or written since.
    bool RowsCurrent() const { return m_rowsCurrent; }
    /// The table was changed past the store (a batch on its connection): the
    /// rows in hand no longer stand for the table.
    void RowsChanged() { m_rowsCurrent = false; }

protected:
    /// Runs a changing statement on the store's connection, keeping SqlText.
    /// A statement that changes record table `recordTable` is one step of the
    /// history unless a HistoryStep is already open (History.h).
    void RunChange(const SqlClause &statement, const QString &recordTable = {});
    SqlClause ColumnsAndValues(bool floatsAlwaysNumber);
    void TakeValuesFromForm();
    /// The columns of record `id` the form left as FillForm put them take the
    /// record's values as they are now.
    void keepChangesMadeSinceFill(qlonglong id);

private:
    std::shared_ptr<SqliteDb> m_db;
    std::unique_ptr<SqliteDb> m_suggestDb;
    SqlClause m_query;
    std::shared_ptr<ResultSet> m_rows;
    SqlClause m_analysis;
    bool m_rowsCurrent = false;
    SqlClause m_loadedQuery; ///< the statement Rows() were read with
    /// The record FillForm put into the form: its id and column values.
    qlonglong m_filledId = -1;
    std::array<QVariant, kMaxColumns> m_filled;
    /// The SELECT the store's fields give now.
    SqlClause makeSelect() const;
    /// The ledger totals summed from the rows in hand instead of scanning again.
    bool statFromRows();
};

/// Adds the analysed year to the store.
class TCustomMA : public TMoney {
public:
    int AnalysisYear = 0;
};

/// The annual analysis store: sub-categories against the twelve months.
class TMAK : public TCustomMA {
public:
    /// Rebuilds table `mak` for year `year`: one row per entry of `subkinds`
    /// (sums of all records of that sub-category per month, whatever their
    /// kind), then "小计" with the monthly sums of records of `kind`. Sets the
    /// year's date condition (QueryKind 2114) for the statistics. One
    /// transaction: the table is complete or unchanged.
    void BuildAnnualTable(const QString &kind, const QStringList &subkinds, int year);
};
