#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The window's frame clock for a QML animation: `beat()` on every frame of the shared beat at
// `framesPerSecond` while `running`, so small motions (a logo's shimmer, a label's breath, a
// sway) change in the same window frames as the effects instead of in frames of their own.
class LakeBeat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int framesPerSecond READ framesPerSecond WRITE setFramesPerSecond NOTIFY
                   framesPerSecondChanged)

public:
    explicit LakeBeat(QObject *parent = nullptr);
    ~LakeBeat() override;

    bool running() const { return m_running; }
    void setRunning(bool running);
    int framesPerSecond() const { return m_framesPerSecond; }
    void setFramesPerSecond(int framesPerSecond);

Q_SIGNALS:
    void beat();
    void runningChanged();
    void framesPerSecondChanged();

private:
    void follow();

    bool m_running = false;
    int m_framesPerSecond = 20;
};
