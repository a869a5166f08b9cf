#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>

class PlaybackMix;
class StreamingModel;
class SystemEvents;

// A logind inhibitor lock held while anything plays (music or an ambient sound), in one of two
// kinds:
// - Kind::SleepDelay, a "sleep" "delay" lock, so the machine waits for the stop on sleep (the
//   models stop on SystemEvents::willSleep) before it goes down;
// - Kind::IdleBlock, an "idle" "block" lock, so the desktop's idle action (suspend after so many
//   minutes without input) does not end a listening session; the screen may still blank.
// Both are let go when everything has stopped and when the machine goes to sleep all the same.
// The lock is the file descriptor logind hands out; closing it releases the lock. Without a
// system bus or logind there is no lock and nothing else changes.
class SleepLock : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        SleepDelay,
        IdleBlock
    };

    // `bus` is the system bus in the application. Create it after the models so that its
    // willSleep handler runs after theirs.
    SleepLock(PlaybackMix *mix, StreamingModel *music, SystemEvents *events, QDBusConnection bus,
              QObject *parent = nullptr, Kind kind = Kind::SleepDelay);

    bool held() const { return m_lock.isValid(); }

Q_SIGNALS:
    void heldChanged();

private:
    bool wanted() const;
    void update();
    void take();
    void release();

    QPointer<PlaybackMix> m_mix;
    QPointer<StreamingModel> m_music;
    QDBusConnection m_bus;
    Kind m_kind;
    QDBusUnixFileDescriptor m_lock;
    bool m_asking = false;
    bool m_releaseQueued = false;
    bool m_sleeping = false;
};
