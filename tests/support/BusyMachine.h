#pragma once

#include <QProcess>

#include <memory>
#include <vector>

// Other work beside the program under test: one process per core that spins at the ordinary
// priority for as long as the object lives, as a build or a busy browser would. Sound that
// holds while it runs holds on a listener's machine too.
//
//   BusyMachine busy;
//   QVERIFY2(busy.start(), "no busy loops");
class BusyMachine
{
public:
    BusyMachine() = default;
    ~BusyMachine();
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

    // One loop per core unless told; true once every loop runs.
    bool start(int loops = 0);
    void stop();
    int running() const;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};
