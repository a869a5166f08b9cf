/*
 * Keeps a list of shell processes that spin without end, so that a test runs beside other load.
 * start() adds them one by one; stop(), which the destructor also calls, kills and forgets them.
 */
#include "BusyMachine.h"

#include <QThread>

BusyMachine::~BusyMachine()
{
    stop();
}

bool BusyMachine::start(int loops)
{
    if (loops <= 0)
        loops = std::max(1, QThread::idealThreadCount());
    for (int i = 0; i < loops; ++i) {
        auto loop = std::make_unique<QProcess>();
        loop->setProgram(QStringLiteral("/bin/sh"));
        // The shell's own built-ins only: no process is started per turn.
        loop->setArguments({QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        loop->setProcessChannelMode(QProcess::ForwardedChannels);
        loop->start();
        // A loop that doesn't start is not stored, while those started before it stay in m_loops
        // and spin until stop().
        if (!loop->waitForStarted(5000))
            return false;
        m_loops.push_back(std::move(loop));
    }
    return running() == loops;
}

void BusyMachine::stop()
{
    for (auto &loop : m_loops) {
        loop->kill();
        loop->waitForFinished(5000);
    }
    m_loops.clear();
}

int BusyMachine::running() const
{
    int count = 0;
    for (const auto &loop : m_loops)
        count += loop->state() == QProcess::Running;
    return count;
}
