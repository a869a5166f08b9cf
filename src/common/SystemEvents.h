#pragma once

#include <QObject>

// The machine and desktop events the models react to: sleep and wake, the screens going dark,
// the application ending, activity and visibility of the window, and the accessibility wishes
// reduce motion and reduce transparency. Models listen here rather than to the platform, and
// tests emit the signals by hand.
class QWindow;

class SystemEvents : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool applicationActive READ applicationActive WRITE setApplicationActive NOTIFY
                   applicationActiveChanged)
    Q_PROPERTY(
        bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(
        bool screensAsleep READ screensAsleep WRITE setScreensAsleep NOTIFY screensAsleepChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency WRITE setReduceTransparency NOTIFY
                   reduceTransparencyChanged)
    Q_PROPERTY(Reachability networkReachability READ networkReachability WRITE
                   setNetworkReachability NOTIFY networkReachabilityChanged)

public:
    // Whether the internet can be reached, as far as the system knows.
    enum class Reachability
    {
        Unknown,
        Offline,
        Online
    };
    Q_ENUM(Reachability)

    explicit SystemEvents(QObject *parent = nullptr);
    ~SystemEvents() override;

    // The application-wide instance, created on first use. It listens to logind for sleep and to
    // the application for its end.
    static SystemEvents *shared();

    // Connects to logind's PrepareForSleep on the system bus. Without a system bus there are
    // simply no sleep events.
    void watchLogind();
    // Follows the application's activation (a GUI application only) and the visibility of the
    // main window.
    void followApplication();
    void followWindow(QWindow *window);
    // Follows the network's reachability from the first call on, through GLib's network monitor:
    // NetworkManager's word where it runs, else the kernel's routes (no default route: offline).
    // Where neither can be watched, it stays unknown.
    void followNetwork();

    bool applicationActive() const { return m_applicationActive; }
    bool windowVisible() const { return m_windowVisible; }
    bool screensAsleep() const { return m_screensAsleep; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    Reachability networkReachability() const { return m_networkReachability; }

    void setApplicationActive(bool active);
    void setWindowVisible(bool visible);
    void setScreensAsleep(bool asleep);
    void setReduceMotion(bool reduce);
    void setReduceTransparency(bool reduce);
    void setNetworkReachability(Reachability reachability);

Q_SIGNALS:
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
    void willTerminate();

    void applicationActiveChanged();
    void windowVisibleChanged();
    void screensAsleepChanged();
    void reduceMotionChanged();
    void reduceTransparencyChanged();
    void networkReachabilityChanged();

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    // Reads the network from the monitor; GLib's handlers call it by name.
    void readNetwork();

private:
    bool m_applicationActive = true;
    bool m_windowVisible = true;
    bool m_screensAsleep = false;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
    Reachability m_networkReachability = Reachability::Unknown;
    bool m_watchingLogind = false;
    bool m_followingNetwork = false;
    // The GLib monitor followNetwork() made, and its signal handlers; GLib's types stay in its
    // file.
    void *m_networkMonitor = nullptr;
    unsigned long m_networkHandlers[2] = {0, 0};
    void stopFollowingNetwork();
};
