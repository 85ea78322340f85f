#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;

/// The rows of one query, held compactly: per cell one type byte and one
/// 8-byte slot (a whole number, a number, or where a text lies in one shared
/// UTF-8 buffer). No per-cell objects, so a million ledger rows take a few
/// tens of megabytes; texts become QString only when shown.
class ResultSet {
public:
    enum CellType : uint8_t { Null = 0, Integer = 1, Float = 2, Text = 3 };

    /// Steps the prepared statement to its end, keeping every row.
    /// Returns the engine's final result code.
    int load(sqlite3_stmt *stmt);

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_names.size()); }
    const QStringList &columnNames() const { return m_names; }
    /// Index of the column named exactly `name`, or -1.
    int columnIndex(const QString &name) const { return int(m_names.indexOf(name)); }

    CellType type(int row, int col) const { return CellType(typeAt(cell(row, col))); }
    bool isNull(int row, int col) const { return type(row, col) == Null; }
    /// The cell as text: texts as stored, numbers in their shortest form.
    QString text(int row, int col) const;
    /// The cell as a number: numbers as stored, texts read as numbers (0 otherwise).
    double number(int row, int col) const;
    qint64 integer(int row, int col) const;
    /// The cell as QVariant: null, qlonglong, double or QString.
    QVariant value(int row, int col) const;
    /// True when the cell is a text with exactly these UTF-8 bytes.
    bool textEquals(int row, int col, std::string_view utf8) const
    {
        const size_t c = cell(row, col);
        return typeAt(c) == Text && bytes(c) == utf8;
    }
    /// Replaces a cell with a number: figures a view computes for the rows it
    /// shows (the budget's spent amount and percentage) without writing them back.
    void setNumber(int row, int col, double v);
    /// The UTF-8 bytes of a text cell (empty for other cells); valid while the set lives.
    std::string_view textBytes(int row, int col) const
    {
        const size_t c = cell(row, col);
        return typeAt(c) == Text ? bytes(c) : std::string_view();
    }
    /// Orders two rows by one column: numbers before texts, texts by their bytes.
    int compare(int rowA, int rowB, int col) const;
    /// Bytes held, for the memory benchmark.
    size_t memoryBytes() const;

private:
    // Cells live in blocks of 4096 and texts in blocks growing to 1 MB, so
    // loading never copies what it already holds (no vector regrowth, no final
    // shrink) and a small result stays small.
    static constexpr int kCellBits = 12;
    static constexpr size_t kCellBlock = size_t(1) << kCellBits;
    static constexpr size_t kTextBlock = size_t(1) << 20;

    size_t cell(int row, int col) const { return size_t(row) * size_t(m_cols) + size_t(col); }
    uint8_t typeAt(size_t c) const { return m_types[c >> kCellBits][c & (kCellBlock - 1)]; }
    uint64_t slotAt(size_t c) const { return m_slots[c >> kCellBits][c & (kCellBlock - 1)]; }
    // A text slot: text block (20 bits), offset in it (20 bits), length (24 bits).
    std::string_view bytes(size_t c) const
    {
        const uint64_t s = slotAt(c);
        const std::string &block = m_text[size_t(s >> 44)];
        return {block.data() + ((s >> 24) & 0xFFFFF), size_t(s & 0xFFFFFF)};
    }

    QStringList m_names;
    int m_cols = 0;
    int m_rows = 0;
    std::vector<std::unique_ptr<uint8_t[]>> m_types;
    std::vector<std::unique_ptr<uint64_t[]>> m_slots;
    std::vector<std::string> m_text;
};
