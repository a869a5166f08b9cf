#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the application the normal way when the session ends it: SIGTERM (a desktop session
// logging out, systemd stopping its user services), SIGINT (Ctrl+C in a terminal) and SIGHUP (the
// terminal closing) quit the event loop, so everything that follows aboutToQuit runs: the loops
// and the tone stop and a clock minute still being previewed is saved, and the exit status is 0.
//
// The handler only writes the signal's number into a socket pair; the notifier reads it on the
// main thread. Each handler is installed with SA_RESETHAND, so a second signal of the same kind,
// while the first quit is still winding down, ends the process at once as it would have before.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    // Needs the application object; one instance per process.
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    // The signal that asked the application to quit, 0 while none has.
    int received() const { return m_received; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};
