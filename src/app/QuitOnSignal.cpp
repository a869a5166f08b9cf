/*
 * Carries a signal from the handler to the event loop through a socket pair shared by the whole
 * process. The constructor makes the pair and the notifier before it installs the handlers, so a
 * signal always finds somewhere to write; the destructor goes the opposite way.
 */
#include "app/QuitOnSignal.h"

#include "common/Logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// [0] is read on the main thread, [1] written by the handler.
int signalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int number)
{
    // The handler can interrupt code that is about to check errno, so the value write() may change
    // is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to quit; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    // Without the pair no handler is installed, so the signals keep their previous effect, and the
    // null notifier tells the destructor there is nothing to undo.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qCWarning(lcApp) << "no socket pair for the quit signals:" << std::strerror(errno);
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::readSignal);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : handledSignals)
        ::sigaction(number, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_notifier)
        return;
    // The default actions return before the descriptors close, so no handler can write to a closed
    // or reused one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : handledSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitOnSignal::readSignal()
{
    unsigned char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    // Signals of different kinds can each arrive once; all are announced, but only the first calls
    // quit().
    const bool first = m_received == 0;
    m_received = byte;
    qCInfo(lcApp) << "quitting on signal" << int(byte);
    Q_EMIT quitRequested(byte);
    if (first)
        QCoreApplication::quit();
}
