/*
 * Answers D-Bus calls and sends change signals from values that a test sets by hand. A fake opens
 * its connection when constructed, so DBUS_SESSION_BUS_ADDRESS must already point at the private
 * bus, and clients can find it only after publish(). Slots and signals are exported under their
 * C++ names, which therefore have to match the real interface. Values set before publish() are
 * found by asking; change() and setActive() also announce them. The fakes answer from the test's
 * own thread, so a test has to run the event loop while it waits.
 */
#pragma once

// Stand-ins for the desktop's settings portal and screen saver, each on a connection of its own
// to the private session bus, as the real services would be.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusVariant>
#include <QHash>
#include <QObject>

// The settings portal as the desktop would run it, on a connection of its own.
class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // `withReadOne` false: a portal from before ReadOne, answering Read with a doubly wrapped
    // value.
    explicit FakePortal(bool withReadOne = true)
        : m_withReadOne(withReadOne),
          m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              QStringLiteral("portal")))
    {}
    // Frees the connection name, so the next FakePortal in the process gets a new connection; this
    // one closes once m_bus is gone too.
    ~FakePortal() override { QDBusConnection::disconnectFromBus(QStringLiteral("portal")); }

    // The object goes first: a client that sees the service name appear may call at once. If the
    // object cannot be registered, the name is not claimed.
    bool publish()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Stores without a signal, for values that should be there before a client asks.
    void setValue(const QString &group, const QString &key, const QVariant &value)
    {
        // The line break keeps group and key apart, so that "a" with "bc" and "ab" with "c" stay
        // different entries.
        m_values.insert(group + '\n' + key, value);
    }
    // Stores before it signals, so a client that reads again on the signal gets the new value. The
    // signal goes out even if the value is the same as before.
    void change(const QString &group, const QString &key, const QVariant &value)
    {
        setValue(group, key, value);
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        if (!m_withReadOne) {
            // The error is the whole reply: sendErrorReply marks the call as answered, and the
            // empty value returned below is not sent.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne"));
            return {};
        }
        return QDBusVariant(lookup(group, key));
    }
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // Two layers, a variant inside the variant that the method returns, so a caller has to
        // unwrap twice to reach the value.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(lookup(group, key))));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    // Call this only while a D-Bus call is being handled, since a missing key sends the error
    // reply to that caller.
    QVariant lookup(const QString &group, const QString &key)
    {
        const QVariant value = m_values.value(group + '\n' + key);
        if (!value.isValid())
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
        // An invalid QVariant cannot be sent over D-Bus, so a missing key gives a placeholder 0;
        // the caller has the error by then and does not see it.
        return value.isValid() ? value : QVariant(0u);
    }

    bool m_withReadOne;
    QDBusConnection m_bus;
    QHash<QString, QVariant> m_values;
};

// The screen saver under its freedesktop names; FakeGnomeScreenSaver is GNOME's.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // The service name doubles as the connection name, which lets the freedesktop and the GNOME
    // fake live side by side on separate connections.
    explicit FakeScreenSaver(bool active,
                             const QString &service = QStringLiteral("org.freedesktop.ScreenSaver"))
        : m_active(active), m_service(service),
          m_bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              service))
    {}
    ~FakeScreenSaver() override { QDBusConnection::disconnectFromBus(m_service); }

    bool publish()
    {
        // The path follows from the name: org.gnome.ScreenSaver becomes /org/gnome/ScreenSaver.
        // The copy is needed because replace() edits in place and m_service must keep its dots.
        return m_bus.registerObject('/' + QString(m_service).replace('.', '/'), this,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(m_service);
    }
    // Signals on every call, also when the state stays the same.
    void setActive(bool active)
    {
        m_active = active;
        Q_EMIT ActiveChanged(active);
    }

public Q_SLOTS:
    bool GetActive() { return m_active; }

Q_SIGNALS:
    void ActiveChanged(bool active);

private:
    bool m_active;
    QString m_service;
    QDBusConnection m_bus;
};

// A class of its own because the interface name is class info, fixed at compile time; service name
// and path come from the argument to the base.
class FakeGnomeScreenSaver : public FakeScreenSaver
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")

public:
    explicit FakeGnomeScreenSaver(bool active)
        : FakeScreenSaver(active, QStringLiteral("org.gnome.ScreenSaver"))
    {}
};
