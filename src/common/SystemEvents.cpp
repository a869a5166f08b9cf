/*
 * Gathers platform events into one QObject that holds the current state and emits signals when it
 * changes. Sources such as logind, the application and the window feed the setters or slots, which
 * emit to the listeners. shared() builds the common instance and starts the logind watch, while
 * followApplication() and followWindow() must be called separately.
 */
#include "common/SystemEvents.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QWindow>

SystemEvents::SystemEvents(QObject *parent) : QObject(parent)
{
    // Only the value 1 turns these on; unset or other values leave them false.
    m_reduceMotion = qEnvironmentVariableIntValue("ORVANE_REDUCE_MOTION") == 1;
    m_reduceTransparency = qEnvironmentVariableIntValue("ORVANE_REDUCE_TRANSPARENCY") == 1;
}

SystemEvents *SystemEvents::shared()
{
    // The static initialiser runs once, on the first call. That call should come after the
    // application object exists, because otherwise the instance gets no parent and willTerminate
    // is never connected.
    static SystemEvents *instance = [] {
        auto *events = new SystemEvents(QCoreApplication::instance());
        if (auto *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, events,
                             &SystemEvents::willTerminate);
        }
        events->watchLogind();
        return events;
    }();
    return instance;
}

void SystemEvents::followApplication()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const auto apply = [this](Qt::ApplicationState state) {
        setApplicationActive(state == Qt::ApplicationActive);
    };
    connect(app, &QGuiApplication::applicationStateChanged, this, apply);
    // The signal reports later changes only, so the current state is applied once by hand.
    apply(QGuiApplication::applicationState());
}

// The window must not be null, as its visibility is read at once. A hidden or minimised window
// counts as not visible.
void SystemEvents::followWindow(QWindow *window)
{
    const auto apply = [this, window] {
        const QWindow::Visibility v = window->visibility();
        setWindowVisible(v != QWindow::Hidden && v != QWindow::Minimized);
    };
    connect(window, &QWindow::visibilityChanged, this, apply);
    apply();
}

void SystemEvents::watchLogind()
{
    if (m_watchingLogind)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCDebug(lcApp) << "no system bus; sleep events unavailable";
        return;
    }
    // The flag takes the result of connect(), so a failed attempt can be repeated, while a
    // successful one is not doubled, which would emit each sleep event twice.
    m_watchingLogind = bus.connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(bool)));
}

void SystemEvents::onPrepareForSleep(bool start)
{
    // logind sends true just before the machine sleeps and false after it wakes.
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

void SystemEvents::setApplicationActive(bool active)
{
    if (active == m_applicationActive)
        return;
    m_applicationActive = active;
    Q_EMIT applicationActiveChanged();
}

void SystemEvents::setWindowVisible(bool visible)
{
    if (visible == m_windowVisible)
        return;
    m_windowVisible = visible;
    Q_EMIT windowVisibleChanged();
}

void SystemEvents::setScreensAsleep(bool asleep)
{
    if (asleep == m_screensAsleep)
        return;
    // The state is stored before any signal goes out, so a slot that reads it back sees the new
    // value. The property signal comes before the sleep or wake event.
    m_screensAsleep = asleep;
    Q_EMIT screensAsleepChanged();
    if (asleep)
        Q_EMIT screensDidSleep();
    else
        Q_EMIT screensDidWake();
}

void SystemEvents::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

void SystemEvents::setReduceTransparency(bool reduce)
{
    if (reduce == m_reduceTransparency)
        return;
    m_reduceTransparency = reduce;
    Q_EMIT reduceTransparencyChanged();
}

void SystemEvents::setNetworkReachability(Reachability reachability)
{
    if (reachability == m_networkReachability)
        return;
    m_networkReachability = reachability;
    Q_EMIT networkReachabilityChanged();
}
