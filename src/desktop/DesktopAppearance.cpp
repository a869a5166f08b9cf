/*
 * Asks the settings portal over D-Bus whether motion should be reduced and hands the answer to
 * SystemEvents. start() subscribes to changes, then reads the appearance key, and the GNOME key
 * only when the first read fails. Replies and live changes meet in apply(), where m_source records
 * which setting decided, so that the GNOME key cannot overrule an appearance value already
 * applied.
 */
#include "desktop/DesktopAppearance.h"

#include "common/Logging.h"
#include "common/SystemEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Older portals answer Read with the value wrapped in a second variant.
QVariant unwrap(QVariant value)
{
    // A loop rather than a single step, so a value wrapped once, twice or not at all comes out the
    // same.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopAppearance::DesktopAppearance(SystemEvents *events, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_events(events), m_bus(std::move(bus))
{}

void DesktopAppearance::start()
{
    // settled() is emitted inside this call here, so listeners must connect before start().
    if (qEnvironmentVariableIsSet("ORVANE_REDUCE_MOTION") || !m_bus.isConnected()) {
        Q_EMIT settled();
        return;
    }
    // Subscribing comes before reading, so a change made while the reads are under way is not
    // missed.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                  this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(appearanceGroup, reducedMotionKey, false, [this](std::optional<QVariant> reduced) {
        if (reduced) {
            apply(Source::Appearance, *reduced);
            Q_EMIT settled();
            return;
        }
        read(gnomeGroup, animationsKey, false, [this](std::optional<QVariant> animations) {
            // A change signal may have set the source while this reply was pending; the reply must
            // not overwrite that newer value.
            if (animations && m_source == Source::None)
                apply(Source::Gnome, *animations);
            Q_EMIT settled();
        });
    });
}

// ReadOne first; a portal that predates it gets the older Read.
void DesktopAppearance::read(const QString &group, const QString &key, bool legacy,
                             const Answer &answer)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                       legacy ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The answer runs once per request, with either a value or nullopt. The watcher deletes itself
    // through the event loop, as it is still emitting its signal here.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key, legacy, answer](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (!reply.isError()) {
                    answer(unwrap(reply.value().variant()));
                    return;
                }
                const QString error = reply.error().name();
                // Only an unknown method leads to a retry, and only once: the second call has
                // legacy set, so the same error then ends in nullopt.
                if (!legacy &&
                    error == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
                    read(group, key, true, answer);
                    return;
                }
                qCDebug(lcDesktop) << "portal setting" << group << key << "unavailable:" << error;
                answer(std::nullopt);
            });
}

void DesktopAppearance::onSettingChanged(const QString &group, const QString &key,
                                         const QDBusVariant &value)
{
    // An appearance change is taken whatever the current source, while a GNOME change counts only
    // as long as appearance has not decided.
    if (group == appearanceGroup && key == reducedMotionKey)
        apply(Source::Appearance, unwrap(value.variant()));
    else if (group == gnomeGroup && key == animationsKey && m_source != Source::Appearance)
        apply(Source::Gnome, unwrap(value.variant()));
}

void DesktopAppearance::apply(Source source, const QVariant &value)
{
    if (qEnvironmentVariableIsSet("ORVANE_REDUCE_MOTION"))
        return;
    bool reduce = false;
    if (source == Source::Appearance) {
        // 0: no preference, 1: reduced.
        bool ok = false;
        const uint wish = value.toUInt(&ok);
        if (!ok)
            return;
        // Any number other than 1 counts as no wish for less motion.
        reduce = wish == 1;
    } else {
        if (!value.canConvert<bool>())
            return;
        // The GNOME key has the opposite sense: enable-animations false means reduce is true.
        reduce = !value.toBool();
    }
    // Reached only with a usable value, so an unreadable one leaves both the source and the
    // earlier setting as they were.
    m_source = source;
    qCDebug(lcDesktop) << "reduce motion" << reduce << "from" << source;
    if (m_events)
        m_events->setReduceMotion(reduce);
}
