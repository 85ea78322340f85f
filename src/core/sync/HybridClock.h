#pragma once
#include <QtGlobal>

/// A hybrid logical clock: a 64-bit stamp whose high 48 bits are milliseconds
/// since 1970 (from the program's settable clock) and whose low 16 bits count
/// events within one millisecond. Every stamp a computer gives out is later
/// than every stamp it gave out or saw before, even when its wall clock goes
/// back or lags behind another computer's; while the clocks agree, a stamp
/// reads as the wall time of its change. Stamps of two computers are ordered
/// with the computer id as the tie breaker (SyncStamp).
class HybridClock {
public:
    explicit HybridClock(qint64 last = 0) : m_last(last) {}
    /// A stamp for a local change, later than every stamp so far.
    qint64 tick();
    /// Takes a stamp seen from another computer into account.
    void observe(qint64 remote);
    qint64 last() const { return m_last; }
    /// The wall-clock milliseconds a stamp was given at.
    static qint64 millis(qint64 stamp) { return stamp >> 16; }
    static qint64 fromMillis(qint64 ms) { return ms << 16; }

private:
    qint64 m_last;
};

/// When a change was made and by which computer: the order every computer
/// applies the same way (the later stamp wins, ties by computer id).
struct SyncStamp {
    qint64 hlc = 0;
    quint64 node = 0;
    bool operator<(const SyncStamp &o) const { return hlc != o.hlc ? hlc < o.hlc : node < o.node; }
    bool operator==(const SyncStamp &o) const { return hlc == o.hlc && node == o.node; }
    bool operator>(const SyncStamp &o) const { return o < *this; }
};
