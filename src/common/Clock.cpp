/*
 * Supplies the machine's clock as one shared object, built on the first call to Clock::system(),
 * from which its monotonic seconds count.
 */
#include "common/Clock.h"

#include <QElapsedTimer>

namespace {
class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    double monotonic() const override { return double(m_elapsed.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_elapsed;
};
} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
