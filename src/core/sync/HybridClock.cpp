/*
 * Advances the local stamp past both the wall clock and every stamp seen so far.
 */
#include "HybridClock.h"

#include "app/Clock.h"

#include <algorithm>

qint64 HybridClock::tick()
{
    const qint64 wall = fromMillis(Clock::now().toMSecsSinceEpoch());
    m_last = std::max(m_last + 1, wall);
    return m_last;
}

void HybridClock::observe(qint64 remote) { m_last = std::max(m_last, remote); }
