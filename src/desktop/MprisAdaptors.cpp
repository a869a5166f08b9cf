/*
 * Exposes the MPRIS root and player interfaces on D-Bus as thin adaptors over MprisService. Apart
 * from the identity and desktop entry, which are fixed texts, calls and property reads pass
 * straight to the service. The adaptors hold no playback state, so a client gets what the service
 * answers at that moment.
 */
#include "desktop/MprisAdaptors.h"

#include "desktop/MprisService.h"

#include <QCoreApplication>

// Qt requires an adaptor to be a child of the object it exports. That also means the service
// deletes the adaptor, so the plain m_service pointer does not outlive its target.
MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("Orvane");
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QString::fromLatin1(MprisService::desktopEntry);
}

bool MprisRootAdaptor::canRaise() const
{
    return m_service->canRaise();
}

void MprisRootAdaptor::Raise()
{
    m_service->raise();
}

void MprisRootAdaptor::Quit()
{
    m_service->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), m_service(service)
{}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return m_service->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_service->setVolume(volume);
}

// MPRIS defines the position as a 64-bit count of microseconds, hence qlonglong.
qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->position();
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->canGoNext();
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_service->canPlay();
}

bool MprisPlayerAdaptor::canPause() const
{
    return m_service->canPause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->playPause();
}

void MprisPlayerAdaptor::Play()
{
    m_service->play();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->pause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->stop();
}

void MprisPlayerAdaptor::Next()
{
    m_service->next();
}
