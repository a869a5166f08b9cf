#pragma once

#include <QObject>

class MprisService;
class PlaybackMix;
class QWindow;
class StreamingModel;
class SystemEvents;

// Everything the application does with the Linux desktop, in one place for main(): the media
// controls on the session bus, reduced motion from the settings portal, the screen saver, and
// the sleep and idle locks on the system bus. Each part that finds no bus or service simply
// stays idle.
class DesktopIntegration : public QObject
{
    Q_OBJECT

public:
    DesktopIntegration(StreamingModel *music, PlaybackMix *mix, SystemEvents *events,
                       QObject *parent = nullptr);

    void setWindow(QWindow *window);

private:
    MprisService *m_mpris;
};
