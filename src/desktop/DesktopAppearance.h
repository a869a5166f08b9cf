#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class SystemEvents;

// The desktop's wish for less motion, read through the settings portal and followed live:
// org.freedesktop.appearance reduced-motion where the portal knows it, else GNOME's
// enable-animations. ORVANE_REDUCE_MOTION, when set, wins and the portal is not asked. Without a
// portal nothing changes.
class DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    enum class Source
    {
        None,
        Appearance,
        Gnome
    };
    Q_ENUM(Source)

    DesktopAppearance(SystemEvents *events, QDBusConnection bus, QObject *parent = nullptr);

    // Subscribes to SettingChanged and asks for the current values; the answers arrive later.
    void start();
    // Which setting decides now.
    Source source() const { return m_source; }

Q_SIGNALS:
    // The current values were asked for and every answer is in (whatever they said).
    void settled();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    using Answer = std::function<void(std::optional<QVariant>)>;
    void read(const QString &group, const QString &key, bool legacy, const Answer &answer);
    void apply(Source source, const QVariant &value);

    QPointer<SystemEvents> m_events;
    QDBusConnection m_bus;
    Source m_source = Source::None;
};
