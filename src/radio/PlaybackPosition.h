#pragma once

#include <QObject>

// Progress of the current track. Kept apart from the radio model because it changes five times a
// second and only the timeline follows it.
class PlaybackPosition : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(double length READ length NOTIFY lengthChanged)

public:
    using QObject::QObject;

    double progress() const { return m_progress; }
    double elapsed() const { return m_elapsed; }
    double length() const { return m_length; }

    // Each setter publishes only a changed value; NaN always counts as a change.
    void setProgress(double value);
    void setElapsed(double value);
    void setLength(double value);

Q_SIGNALS:
    void progressChanged();
    void elapsedChanged();
    void lengthChanged();

private:
    double m_progress = 0;
    double m_elapsed = 0;
    double m_length = 0;
};
