#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class QWindow;

// One Orvane per listener. The first launch owns the well-known name org.ebrinworks.Orvane on the
// session bus and answers org.freedesktop.Application there (the desktop starts or raises the
// application through it); a later launch finds the name taken, asks the running one to
// Activate and ends. Whether or not there is a bus, the first launch also holds an advisory lock
// (flock) on a file in the data folder, so two programs never save into the same folder: one
// started without a bus, or on another session's bus, is refused before it reads or writes
// anything.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    enum class Claim
    {
        First,          // this process is the application; carry on
        HandedOver,     // the running one was activated; end with status 0
        AlreadyRunning, // another one holds the data folder; message() says so; end with 1
    };

    static constexpr const char *serviceName = "org.ebrinworks.Orvane";
    static constexpr const char *objectPath = "/org/ebrinworks/Orvane";
    static constexpr const char *lockFileName = "orvane.lock";

    // `dataFolder` is the listener's data folder (StoragePaths::defaultRoot() in the application).
    SingleInstance(QDBusConnection bus, QString dataFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // claim() as main() uses it: nothing when this launch is the application, else the status to
    // end with (after printing message() for AlreadyRunning).
    std::optional<int> endThisLaunch();
    // The one line for the terminal after AlreadyRunning.
    QString message() const { return m_message; }

    // The window Activate raises. An Activate that came before the window is applied to it now.
    void setWindow(QWindow *window);

public Q_SLOTS:
    // --- org.freedesktop.Application ---
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &actionName, const QVariantList &parameter,
                                     const QVariantMap &platformData);

Q_SIGNALS:
    void activated();

private:
    enum class Name
    {
        Owned,
        TakenByAnother,
        NoBus
    };
    Name takeName();
    bool handOver();
    bool lockDataFolder();
    void raise();

    QDBusConnection m_bus;
    QString m_dataFolder;
    QString m_message;
    QPointer<QWindow> m_window;
    bool m_ownsName = false;
    bool m_activatePending = false;
    int m_lockFd = -1;
};
