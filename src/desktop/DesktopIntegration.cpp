/*
 * Creates the desktop parts in the constructor, passing this object to each, and connects them to
 * the session or system bus. Only the MPRIS service is kept in a member, because setWindow() needs
 * it later.
 */
#include "desktop/DesktopIntegration.h"

#include "desktop/DesktopAppearance.h"
#include "desktop/MprisService.h"
#include "desktop/ScreenSaverWatch.h"
#include "desktop/SleepLock.h"

#include <QDBusConnection>

DesktopIntegration::DesktopIntegration(StreamingModel *music, PlaybackMix *mix,
                                       SystemEvents *events, QObject *parent)
    : QObject(parent), m_mpris(new MprisService(music, mix, this))
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    m_mpris->registerOn(session);
    (new DesktopAppearance(events, session, this))->start();
    (new ScreenSaverWatch(events, session, this))->start();
    const QDBusConnection system = QDBusConnection::systemBus();
    new SleepLock(mix, music, events, system, this);
    // A second, independent lock of the same class, told apart by its kind.
    new SleepLock(mix, music, events, system, this, SleepLock::Kind::IdleBlock);
}

void DesktopIntegration::setWindow(QWindow *window)
{
    m_mpris->setWindow(window);
}
