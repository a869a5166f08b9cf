/*
 * Stores the timeline values and emits each signal after the assignment, so a slot that reads the
 * property back gets the new value.
 */
#include "radio/PlaybackPosition.h"

#include <cmath>

namespace {
bool differs(double a, double b)
{
    // 0.0 and -0.0 compare equal here.
    return std::isnan(a) || std::isnan(b) || a != b;
}
} // namespace

void PlaybackPosition::setProgress(double value)
{
    if (!differs(value, m_progress))
        return;
    m_progress = value;
    Q_EMIT progressChanged();
}

void PlaybackPosition::setElapsed(double value)
{
    if (!differs(value, m_elapsed))
        return;
    m_elapsed = value;
    Q_EMIT elapsedChanged();
}

void PlaybackPosition::setLength(double value)
{
    if (!differs(value, m_length))
        return;
    m_length = value;
    Q_EMIT lengthChanged();
}
