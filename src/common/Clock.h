#pragma once

#include <QDateTime>

// Wall time and monotonic time. Every rule that says "now" asks a Clock, so tests can move time
// by hand instead of waiting for it.
class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time (UTC).
    virtual QDateTime now() const = 0;
    // Seconds since an arbitrary origin; never goes backwards.
    virtual double monotonic() const = 0;

    // The real clock of the machine.
    static Clock &system();
};
