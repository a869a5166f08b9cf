#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class SystemEvents;

// The screens going dark, as the desktop's screen saver announces it, handed to SystemEvents.
// Desktops publish this under one of two names: org.freedesktop.ScreenSaver (KDE, Xfce, ...) and
// org.gnome.ScreenSaver (GNOME); both are followed, and the screens are asleep while either says
// so. Without a screen saver service nothing changes.
class ScreenSaverWatch : public QObject
{
    Q_OBJECT

public:
    ScreenSaverWatch(SystemEvents *events, QDBusConnection bus, QObject *parent = nullptr);

    // Subscribes and asks whether the screen saver is on now; the answers arrive later.
    void start();

Q_SIGNALS:
    // Every service has answered (or turned out to be absent).
    void settled();

private Q_SLOTS:
    void onFreedesktopActiveChanged(bool active);
    void onGnomeActiveChanged(bool active);

private:
    enum Service
    {
        Freedesktop,
        Gnome,
        ServiceCount
    };
    void follow(Service service, const char *slot);
    void setActive(Service service, bool active);

    QPointer<SystemEvents> m_events;
    QDBusConnection m_bus;
    bool m_active[ServiceCount] = {};
    int m_pending = 0;
};
