// The process keeps to two malloc arenas however many threads allocated before the first player:
// each arena keeps what is freed in it, so every extra one adds to the resident memory of a long
// session.
#include "media/GstNetworkPlayer.h"

#include <QByteArray>
#include <QtTest>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

int arenas()
{
    char *xml = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&xml, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const int count = int(QByteArray(xml, qsizetype(size)).count("<heap nr="));
    std::free(xml);
    return count;
}

} // namespace

class MallocArenasTest : public QObject
{
    Q_OBJECT

private slots:
    void threadsBeforeTheFirstPlayerShareTwoArenas()
    {
        // Threads alive together, each allocating, as the window's and the catalog's threads
        // do before anything plays: without a limit each gets an arena of its own.
        constexpr int threads = 6;
        std::barrier together(threads);
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&together] {
                void *block = std::malloc(4096);
                together.arrive_and_wait();
                std::free(block);
            });
        }
        for (std::thread &thread : pool)
            thread.join();

        QVERIFY(GstNetworkPlayer::ensureInitialized());
        const int count = arenas();
        QVERIFY2(count >= 1 && count <= 2, qPrintable(QStringLiteral("%1 arenas").arg(count)));
    }
};

QTEST_GUILESS_MAIN(MallocArenasTest)
#include "tst_mallocarenas.moc"
