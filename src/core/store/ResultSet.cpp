/*
 * Reads a query's rows into flat, block-allocated storage and answers typed reads from it. Cells
 * are numbered row by row; `cell` turns a row and column into that index, and the high bits pick a
 * block of 4096 while the low bits pick the place in it. Texts are copied into shared byte
 * buffers, and their slot records where the bytes lie. The getters convert between forms as they
 * read: `integer` falls back on `number`, `number` on `text`, and `compare` keeps whole numbers
 * exact.
 */
#include "ResultSet.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

// Clears any earlier result first, so a set can be loaded again.
int ResultSet::load(sqlite3_stmt *stmt)
{
    const int cols = sqlite3_column_count(stmt);
    m_names.clear();
    for (int c = 0; c < cols; ++c) m_names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    m_cols = cols;
    m_rows = 0;
    m_types.clear();
    m_slots.clear();
    m_text.clear();
    size_t cellCount = 0;      // cells stored so far
    uint8_t *typeBlock = nullptr;  // current cell block
    uint64_t *slotBlock = nullptr;
    std::string *text = nullptr; // current text block
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c, ++cellCount) {
            // The place in the current block, e.g. cell 4097 gives 1. A cell count that wraps to 0
            // starts a new pair of type and slot blocks.
            const size_t at = cellCount & (kCellBlock - 1);
            if (at == 0) {
                // The blocks are left uninitialised, because each branch below writes both the
                // slot and the type of its cell.
                m_types.push_back(std::make_unique_for_overwrite<uint8_t[]>(kCellBlock));
                m_slots.push_back(std::make_unique_for_overwrite<uint64_t[]>(kCellBlock));
                typeBlock = m_types.back().get();
                slotBlock = m_slots.back().get();
            }
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, c);
                std::memcpy(&slotBlock[at], &v, 8);
                typeBlock[at] = Integer;
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, c);
                std::memcpy(&slotBlock[at], &v, 8);
                typeBlock[at] = Float;
                break;
            }
            case SQLITE_NULL:
                slotBlock[at] = 0;
                typeBlock[at] = Null;
                break;
            // Blobs land here too and are kept as their bytes, typed Text.
            default: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                // A text longer than 16 MB is cut there; no column of the ledger comes near.
                const size_t n = std::min<size_t>(size_t(sqlite3_column_bytes(stmt, c)), 0xFFFFFF);
                // A new buffer starts whenever the text would not fit the current one's capacity,
                // so a buffer never reallocates and earlier offsets stay valid. Buffer sizes go
                // 16384, 32768 and so on up to 1 MB; a longer text gets a buffer of its own size.
                if (!text || text->size() + n > text->capacity()) {
                    const size_t grown = text ? std::min(text->capacity() * 2, kTextBlock) : size_t(16384);
                    m_text.emplace_back();
                    text = &m_text.back();
                    text->reserve(std::max(grown, n));
                }
                // E.g. buffer 2, offset 300, length 5 gives (2 << 44) | (300 << 24) | 5.
                slotBlock[at] = (uint64_t(m_text.size() - 1) << 44) | (uint64_t(text->size()) << 24) | n;
                text->append(p, n);
                typeBlock[at] = Text;
            }
            }
        }
        ++m_rows;
    }
    // Rows stepped before a failing code stay loaded; success is SQLITE_DONE.
    return rc;
}

QString ResultSet::text(int row, int col) const
{
    const size_t c = cell(row, col);
    switch (typeAt(c)) {
    case Integer: return QString::number(integer(row, col));
    case Float: {
        const double d = number(row, col);
        // -0.0 equals 0, so it is shown as "0" too.
        return d == 0 ? QStringLiteral("0") : QString::number(d, 'g', 15);
    }
    case Text: {
        const std::string_view b = bytes(c);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    default: return {};
    }
}

double ResultSet::number(int row, int col) const
{
    const size_t c = cell(row, col);
    const uint64_t slot = slotAt(c);
    switch (typeAt(c)) {
    case Integer: {
        qint64 v;
        std::memcpy(&v, &slot, 8);
        return double(v);
    }
    case Float: {
        double v;
        std::memcpy(&v, &slot, 8);
        return v;
    }
    // A text that is not a number reads as 0.
    case Text: return text(row, col).toDouble();
    default: return 0;
    }
}

qint64 ResultSet::integer(int row, int col) const
{
    const size_t c = cell(row, col);
    if (typeAt(c) == Integer) {
        const uint64_t slot = slotAt(c);
        qint64 v;
        std::memcpy(&v, &slot, 8);
        return v;
    }
    // Other cells are rounded with halves away from zero: 2.5 gives 3, the text "7.6" gives 8, and
    // null gives 0.
    return qint64(std::llround(number(row, col)));
}

QVariant ResultSet::value(int row, int col) const
{
    switch (type(row, col)) {
    case Integer: return QVariant(qlonglong(integer(row, col)));
    case Float: return QVariant(number(row, col));
    case Text: return QVariant(text(row, col));
    default: return QVariant::fromValue(nullptr);
    }
}

void ResultSet::setNumber(int row, int col, double v)
{
    const size_t c = cell(row, col);
    // A text cell's bytes stay in its buffer but can no longer be reached.
    std::memcpy(&m_slots[c >> kCellBits][c & (kCellBlock - 1)], &v, 8);
    m_types[c >> kCellBits][c & (kCellBlock - 1)] = Float;
}

int ResultSet::compare(int rowA, int rowB, int col) const
{
    const size_t a = cell(rowA, col), b = cell(rowB, col);
    const uint8_t ta = typeAt(a), tb = typeAt(b);
    // SQLite's order: null, numbers, texts.
    auto rank = [](uint8_t t) { return t == Null ? 0 : (t == Text ? 2 : 1); };
    if (rank(ta) != rank(tb)) return rank(ta) < rank(tb) ? -1 : 1;
    if (ta == Null) return 0;
    if (ta == Text) {
        const int r = bytes(a).compare(bytes(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Two whole numbers are compared as qint64, because doubles lose exactness above 2^53. Mixed
    // pairs are compared as doubles.
    if (ta == Integer && tb == Integer) {
        const qint64 x = integer(rowA, col), y = integer(rowB, col);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = number(rowA, col), y = number(rowB, col);
    return x < y ? -1 : (x > y ? 1 : 0);
}

size_t ResultSet::memoryBytes() const
{
    // Nine bytes per cell, one for the type and eight for the slot, counted over whole blocks.
    // Texts are counted by their reserved capacity.
    size_t bytes = m_types.size() * kCellBlock * 9;
    for (const std::string &t : m_text) bytes += t.capacity();
    return bytes;
}
