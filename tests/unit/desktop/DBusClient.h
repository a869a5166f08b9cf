#pragma once

// The other end of the private bus: a separate connection that calls the application's objects
// the way a desktop shell or an applet would, and records the signals it receives.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <QVariantMap>

// Nested dictionaries arrive as QDBusArgument; this flattens one level into a QVariantMap.
inline QVariantMap asMap(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

class PropertiesChangedLog : public QObject
{
    Q_OBJECT

public:
    struct Change
    {
        QString interface;
        QVariantMap changed;
    };
    QList<Change> changes;

    // Every value `property` was announced with, in order.
    QVariantList values(const QString &property) const
    {
        QVariantList list;
        for (const Change &c : changes) {
            if (c.changed.contains(property))
                list << c.changed.value(property);
        }
        return list;
    }

public Q_SLOTS:
    void record(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        changes.append({interface, changed});
    }
};

class DBusClient
{
public:
    explicit DBusClient(const QString &name = QStringLiteral("client"))
        : m_bus(
              QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), name))
    {}
    ~DBusClient() { QDBusConnection::disconnectFromBus(m_bus.name()); }

    QDBusConnection &bus() { return m_bus; }

    // A call answered by an object in this same thread: wait while the event loop runs.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_bus.asyncCall(message, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
            return {};
        return pending.reply();
    }

    QVariant get(const QString &service, const QString &path, const QString &interface,
                 const QString &property)
    {
        const QDBusMessage reply =
            call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {interface, property});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }

    bool set(const QString &service, const QString &path, const QString &interface,
             const QString &property, const QVariant &value)
    {
        const QDBusMessage reply = call(
            service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
            {interface, property, QVariant::fromValue(QDBusVariant(value))});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    bool follow(const QString &service, const QString &path, PropertiesChangedLog *log)
    {
        return m_bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), log,
                             SLOT(record(QString, QVariantMap, QStringList)));
    }

private:
    QDBusConnection m_bus;
};
