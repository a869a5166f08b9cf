// Prints the speed figures of the catalog rules on a catalog of the largest accepted size.
#include "CatalogGenerator.h"
#include "radio/SceneChoice.h"
#include "radio/Search.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Counts the calling thread only; work handed to other threads would show up in the wall time but
// not here.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time and the thread's CPU time; on a busy shared machine the CPU time is the steadier
// figure.
struct Figure
{
    double wall;
    double cpu;
};

// Wall and CPU times are sorted separately, so the two medians may come from different runs. With
// 21 runs, index 10 is the eleventh value; a single run is returned as it is. At least one run is
// required.
Figure median(int runs, const std::function<void()> &work)
{
    std::vector<double> walls, cpus;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpuStart = cpuMs();
        timer.start();
        work();
        walls.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpus.push_back(cpuMs() - cpuStart);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

// A target of 0 means the figure is printed without a verdict. Otherwise wall time is judged
// first, and a CPU time under the target still passes as "ok (cpu)" when the wall time misses it.
void report(const char *name, Figure f, double target = 0)
{
    std::printf("%-50s %8.2f %8.2f", name, f.wall, f.cpu);
    if (target > 0)
        std::printf("   < %5.1f  %s", target,
                    f.wall < target ? "ok" : (f.cpu < target ? "ok (cpu)" : "OVER"));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 21;
    const QByteArray bytes = generatedCatalog();
    const Catalog catalog = WebPolicy::validated(bytes);
    std::printf("catalog: %lld bytes, %lld tracks; median of %d runs\n", (long long)bytes.size(),
                (long long)catalog.tracks.size(), runs);
    std::printf("%-50s %8s %8s   %s\n", "", "wall ms", "cpu ms", "target ms");

    // Collects a result from the timed work so that the compiler cannot discard it as unused; the
    // exit code reads it at the end.
    qsizetype sink = 0;
    // Interleaved, so both see the same load on the machine.
    std::vector<double> ratios;
    std::vector<Figure> parses, validates;
    for (int i = 0; i < runs; ++i) {
        parses.push_back(
            median(1, [&] { sink += QJsonDocument::fromJson(bytes).object().size(); }));
        validates.push_back(median(1, [&] { sink += WebPolicy::validated(bytes).tracks.size(); }));
        // Dividing within a pair cancels load that slows both halves alike. The median is then
        // taken over these ratios, not computed from the two median times.
        ratios.push_back(validates.back().cpu / parses.back().cpu);
    }
    // Takes its vector by value, so sorting leaves the caller's order alone.
    const auto mid = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto midFigure = [&](const std::vector<Figure> &figures) {
        std::vector<double> w, c;
        for (const Figure &f : figures) {
            w.push_back(f.wall);
            c.push_back(f.cpu);
        }
        return Figure{mid(w), mid(c)};
    };
    report("WebPolicy::validated (10 MB)", midFigure(validates), 80);
    report("QJsonDocument::fromJson, same bytes", midFigure(parses));
    const double ratio = mid(ratios);
    std::printf("%-50s %17.2f   <= 1.50  %s\n", "ratio validated / fromJson (cpu, per pair)", ratio,
                ratio <= 1.5 ? "ok" : "OVER");

    const QString query = QStringLiteral("雨　夜");
    qsizetype found = 0;
    // Must stay ahead of the repeated searches and run just once: a second run would no longer
    // include the folding, and the median would hide its cost.
    const Figure first = median(1, [&] { found = Search::filter(catalog.tracks, query).size(); });
    report("Search::filter, two Japanese terms (20 000 tracks)",
           median(runs, [&] { sink += Search::filter(catalog.tracks, query).size(); }), 10);
    std::printf("  query \"雨　夜\" keeps %lld tracks\n", (long long)found);
    report("  first search of a new list (folds it)", first);
    report("  the same query with a tag filter", median(runs, [&] {
               sink += Search::filter(catalog.tracks, query, QStringLiteral("ホラー")).size();
           }));

    // One fixed time for all runs, so each gets the same input.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    report("SceneChoice::choices (20 000 tracks)",
           median(runs, [&] { sink += SceneChoice::choices(catalog.tracks, now).size(); }), 20);

    // The index 7 used below needs at least eight scenes in this list.
    const QList<SceneChoice> scenes = SceneChoice::choices(catalog.tracks, now);
    report("  one tag scene's matches over every track", median(runs, [&] {
               for (const WebTrack &track : catalog.tracks)
                   sink += scenes[7].matches(track);
           }));

    // The radio model reads its files and the cached list at construction.
    QTemporaryDir root;
    QFile cache(root.filePath(QStringLiteral("catalog.json")));
    if (!cache.open(QIODevice::WriteOnly) || cache.write(bytes) != bytes.size())
        return 1;
    // Flushes the buffered bytes to disk before the first model is constructed from this folder.
    cache.close();
    // The model is local to the timed function, so each run includes its destruction as well as
    // its construction.
    report("StreamingModel construction, 10 MB cached catalog", median(11, [&] {
               StreamingModel model(root.path(), false);
               sink += model.tracks().size();
           }), 150);
    // Only an empty sum fails here; a figure marked OVER does not change the exit code.
    return sink == 0 ? 1 : 0;
}
