// Every file the application saves, saved onto a data folder that is a real, full file system (a
// small tmpfs filled to the last page): the save fails with its own notice, the old file stays
// byte for byte and no temporary file is left. The tmpfs is mounted in a mount namespace of this
// process's own, so nobody else sees it and it goes away with the process.
#include "FakeClock.h"
#include "RadioFixture.h"

#include "common/SystemEvents.h"
#include "radio/CatalogFetcher.h"
#include "radio/NewArrivals.h"
#include "radio/StreamingModel.h"
#include "radio/WebPolicy.h"
#include "screens/FeedbackModel.h"
#include "storage/FeedbackStore.h"
#include "storage/PreferencesStore.h"
#include "storage/RatingsStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Why this process cannot mount a tmpfs of its own; empty when it can.
std::string whyNoMounts;

bool writeProcFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Must run while the process has a single thread: a user namespace cannot be entered later.
std::string enterPrivateMounts()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
        // Not root, or root without the right to mount here: a user namespace may still allow it.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("cannot get a mount namespace: ") + std::strerror(errno);
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return std::string("cannot map the user in a user namespace: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return {};
}

// Writes until the file system has not a single free block left.
bool fillUp(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    while (::write(fd, block.constData(), 1) > 0) {
    }
    const int error = errno;
    ::close(fd);
    struct statvfs info;
    return error == ENOSPC && ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 &&
           info.f_bavail == 0;
}

// Answers every request at once with the document registered for its address.
class SiteFetcher final : public CatalogFetcher
{
public:
    explicit SiteFetcher(QHash<QUrl, QByteArray> documents) : m_documents(std::move(documents)) {}
    void get(const QUrl &url, Completion completion) override
    {
        Response response{true, 200, url, m_documents.value(url)};
        QTimer::singleShot(0, this, [completion, response] { completion(response); });
    }
    void cancel() override { m_documents.clear(); }

private:
    QHash<QUrl, QByteArray> m_documents;
};

enum class Save
{
    Catalog,
    Preferences,
    Ratings,
    Feedback
};

} // namespace

Q_DECLARE_METATYPE(Save)

class TestFullDisk : public QObject
{
    Q_OBJECT

    FakeClock m_clock;
    SystemEvents m_events;

private Q_SLOTS:
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
};

void TestFullDisk::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<Save>("save");
    QTest::addColumn<QString>("notice");
    QTest::newRow("catalog.json after a refresh")
        << Save::Catalog
        << QStringLiteral("一覧は取得できましたが、前回一覧の保存はできませんでした。");
    QTest::newRow("playlists.json after a new list")
        << Save::Preferences
        << QStringLiteral("保存できません。保存先・空き容量を確認してください。");
    QTest::newRow("ratings.json after a rating")
        << Save::Ratings
        << QStringLiteral("好みを保存できません。保存先・空き容量を確認してください。");
    // The feedback section shows its own text when the model reports the failure.
    QTest::newRow("Feedback/feedback.json after a note") << Save::Feedback << QString();
}

void TestFullDisk::failedSaveKeepsTheOldFile()
{
    QFETCH(Save, save);
    QFETCH(QString, notice);
    if (!whyNoMounts.empty())
        QSKIP(qPrintable(QString::fromStdString(whyNoMounts)));

    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(root));
    if (::mount("orvane-full-disk", QFile::encodeName(root).constData(), "tmpfs",
                MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + qt_error_string(errno)));
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(root).constData(), MNT_DETACH); });

    writeFile(root + QStringLiteral("/catalog.json"), fixtureCatalog(plainTracks({"a", "b"})));
    PreferencesStore(root).save(Preferences());
    RatingsStore(root).save(RatingPreferences());
    const QString notes = root + QStringLiteral("/Feedback");
    FeedbackStore(notes).submit(QStringLiteral("前のメモ"));
    const QStringList files = {
        root + QStringLiteral("/catalog.json"), root + QStringLiteral("/playlists.json"),
        root + QStringLiteral("/ratings.json"), notes + QStringLiteral("/feedback.json")};
    QList<QByteArray> before;
    for (const QString &file : files)
        before.append(readFile(file));

    StreamingModel model(root, false, &m_clock, &m_events);
    QCOMPARE(model.tracks().size(), 2);
    const QByteArray fetched = fixtureCatalog(plainTracks({"a", "b", "c"}));
    model.setCatalogFetcherFactory([fetched] {
        return std::make_unique<SiteFetcher>(QHash<QUrl, QByteArray>{
            {WebPolicy::catalogURL(), fetched}, {NewArrivals::url(), "[]"}});
    });
    FeedbackModel feedback;
    feedback.setRadio(&model);
    QVERIFY(fillUp(root));

    switch (save) {
    case Save::Catalog:
        model.refresh();
        QTRY_VERIFY(!model.loadingCatalog());
        QCOMPARE(model.tracks().size(), 3); // the new list is in use all the same
        break;
    case Save::Preferences:
        QVERIFY(!model.createList(QStringLiteral("夜")));
        break;
    case Save::Ratings:
        model.setRating(QStringLiteral("a"), 1);
        QCOMPARE(model.rating(QStringLiteral("a")), std::nullopt);
        break;
    case Save::Feedback:
        QVERIFY(!feedback.submit(QStringLiteral("入らないメモ")));
        break;
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        QCOMPARE(readFile(files[i]), before[i]);
    QCOMPARE(model.notice(), notice);
    const QStringList temporary = {QStringLiteral(".*.tmp")};
    QCOMPARE(QDir(root).entryList(temporary, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(notes).entryList(temporary, QDir::Files | QDir::Hidden), QStringList());
}

int main(int argc, char **argv)
{
    whyNoMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_full_disk.moc"
