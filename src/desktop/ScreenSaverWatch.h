#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class SystemEvents;

// The screens going dark, as the desktop's screen saver announces it (org.freedesktop.ScreenSaver
// ActiveChanged), handed to SystemEvents. Without a screen saver service nothing changes.
class ScreenSaverWatch : public QObject
{
    Q_OBJECT

public:
    ScreenSaverWatch(SystemEvents *events, QDBusConnection bus, QObject *parent = nullptr);

    // Subscribes and asks whether the screen saver is on now; the answer arrives later.
    void start();

Q_SIGNALS:
    // The first answer is in (or the service turned out to be absent).
    void settled();

private Q_SLOTS:
    void onActiveChanged(bool active);

private:
    QPointer<SystemEvents> m_events;
    QDBusConnection m_bus;
};
