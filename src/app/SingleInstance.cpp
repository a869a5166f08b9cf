#include "app/SingleInstance.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// What the desktop gave this launch to let the window come forward: X11's startup
// notification id and Wayland's activation token.
QVariantMap platformDataOfThisLaunch()
{
    QVariantMap data;
    if (qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"))
        data.insert(QStringLiteral("desktop-startup-id"),
                    qEnvironmentVariable("DESKTOP_STARTUP_ID"));
    if (qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        data.insert(QStringLiteral("activation-token"),
                    qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
    return data;
}

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString dataFolder, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_dataFolder(std::move(dataFolder))
{}

SingleInstance::~SingleInstance()
{
    if (m_ownsName && m_bus.isConnected()) {
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        m_bus.interface()->unregisterService(QString::fromLatin1(serviceName));
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Claim SingleInstance::claim()
{
    const Name name = takeName();
    if (name == Name::TakenByAnother) {
        if (handOver())
            return Claim::HandedOver;
        m_message = QStringLiteral("Orvane はすでに起動していますが、応答がありません。");
        return Claim::AlreadyRunning;
    }
    if (!lockDataFolder()) {
        if (m_ownsName) {
            m_bus.unregisterObject(QString::fromLatin1(objectPath));
            m_bus.interface()->unregisterService(QString::fromLatin1(serviceName));
            m_ownsName = false;
        }
        m_message = QStringLiteral("Orvane はすでに起動しています（データフォルダ %1 を使用中）。")
                        .arg(QDir::toNativeSeparators(m_dataFolder));
        return Claim::AlreadyRunning;
    }
    return Claim::First;
}

std::optional<int> SingleInstance::endThisLaunch()
{
    switch (claim()) {
    case Claim::First:
        return std::nullopt;
    case Claim::HandedOver:
        return 0;
    case Claim::AlreadyRunning:
        break;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(m_message));
    return 1;
}

SingleInstance::Name SingleInstance::takeName()
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        qCDebug(lcApp) << "no session bus; the data folder's lock alone keeps one instance";
        return Name::NoBus;
    }
    // The object is there before the name, so an Activate queued for the name (the desktop
    // starting the application through the bus) finds it.
    if (!m_bus.registerObject(QString::fromLatin1(objectPath), this,
                              QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcApp) << "cannot export the application object:" << m_bus.lastError();
        return Name::NoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(QString::fromLatin1(serviceName),
                                           QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsName = true;
        qCDebug(lcApp) << "first instance, owning" << serviceName;
        return Name::Owned;
    }
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return Name::TakenByAnother;
    qCWarning(lcApp) << "cannot take the application's bus name:" << reply.error();
    return Name::NoBus;
}

bool SingleInstance::handOver()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceName), QString::fromLatin1(objectPath), applicationInterface,
        QStringLiteral("Activate"));
    call.setArguments({platformDataOfThisLaunch()});
    // main() asks before any application object exists; there is no event loop to keep running.
    const QDBus::CallMode mode =
        QCoreApplication::instance() ? QDBus::BlockWithGui : QDBus::Block;
    const QDBusMessage reply = m_bus.call(call, mode, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcApp) << "the running instance did not answer Activate:" << reply.errorName()
                         << reply.errorMessage();
        return false;
    }
    qCDebug(lcApp) << "handed over to the running instance";
    return true;
}

bool SingleInstance::lockDataFolder()
{
    if (!QDir().mkpath(m_dataFolder)) {
        qCWarning(lcApp) << "cannot create the data folder" << m_dataFolder;
        return true;
    }
    const QByteArray path = QFile::encodeName(QDir(m_dataFolder).filePath(lockFileName));
    // An existing lock file is opened as it is: a refused launch changes nothing on disk.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A folder where nothing can be created cannot be saved into either; the stores report
        // that on their own.
        qCWarning(lcApp) << "cannot open the lock file" << path << std::strerror(errno);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return false;
        qCWarning(lcApp) << "cannot lock" << path << std::strerror(error);
        return true;
    }
    m_lockFd = fd;
    qCDebug(lcApp) << "holding the lock" << path;
    return true;
}

void SingleInstance::setWindow(QWindow *window)
{
    m_window = window;
    if (m_activatePending && m_window) {
        m_activatePending = false;
        raise();
    }
}

void SingleInstance::Activate(const QVariantMap &platformData)
{
    qCDebug(lcApp) << "activated by another launch or the desktop";
    // Qt brings the window forward with the token of the launch that asked, as if it were ours.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    const QString startup = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    if (!startup.isEmpty())
        qputenv("DESKTOP_STARTUP_ID", startup.toUtf8());
    if (m_window)
        raise();
    else
        m_activatePending = true;
    Q_EMIT activated();
}

void SingleInstance::Open(const QStringList &uris, const QVariantMap &platformData)
{
    // Orvane opens no files; being asked to is still a wish to see the window.
    Q_UNUSED(uris);
    Activate(platformData);
}

void SingleInstance::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                    const QVariantMap &platformData)
{
    // The desktop entry declares no actions.
    Q_UNUSED(actionName);
    Q_UNUSED(parameter);
    Activate(platformData);
}

void SingleInstance::raise()
{
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}
