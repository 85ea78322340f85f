#pragma once
#include <QtGlobal>

/// Every limit of reading a bill, in one place. They keep a damaged or
/// hostile file (a workbook padded to its last column, a shared-string bomb,
/// a text file of hundreds of megabytes) from exhausting memory or time: the
/// reader keeps only the cells the bill's lines are read from and counts them
/// as it goes, and stops with "账单太大：…" as soon as one limit is passed.
/// A household's bill (a year of a busy family is a few thousand lines; the
/// benchmark's 100 000 lines are far more) stays well inside all of them.
struct BillLimits {
    /// Larger files are refused before they are read.
    qint64 maxFileBytes = 100LL * 1024 * 1024;
    /// One part of a workbook, uncompressed (the sheet, its shared strings).
    qint64 maxPartBytes = 512LL * 1024 * 1024;
    /// The header must lie among the first rows that hold anything.
    int headerRows = 200;
    /// Columns looked at: cells further right are dropped as they are read.
    int maxColumns = 64;
    /// A bank table read without its column mapping keeps this many rows to
    /// show and guess from; the mapped reading takes the whole file.
    int previewRows = 200;
    /// Lines of one bill.
    int maxLines = 1000000;
    /// Non-empty cells kept, over the whole bill.
    qint64 maxCells = 4000000;
    /// Text kept in those cells, in bytes of memory (two per character).
    qint64 maxCellBytes = 256LL * 1024 * 1024;
    /// A workbook's shared strings, in bytes of memory as the heap holds
    /// them: two per character with each string's block header and the
    /// allocator's rounding, and the list's slot of every string (an empty
    /// string still costs its slot).
    qint64 maxSharedStringBytes = 64LL * 1024 * 1024;
};
