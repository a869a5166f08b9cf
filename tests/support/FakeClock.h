/*
 * Holds a wall time and a monotonic time as plain members, which stand still until a test changes
 * them.
 */
#pragma once

#include "common/Clock.h"

// A clock that moves only when a test moves it.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC))
        : m_now(start)
    {
    }
    QDateTime now() const override { return m_now; }
    double monotonic() const override { return m_monotonic; }

    void advance(double seconds)
    {
        m_monotonic += seconds;
        m_now = m_now.addMSecs(qint64(seconds * 1000.0));
    }
    // Only the wall time jumps; monotonic() keeps its value, as when a system clock is set.
    void setNow(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
    double m_monotonic = 1000.0;
};
