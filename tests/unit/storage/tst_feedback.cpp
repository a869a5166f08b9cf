/*
 * Checks that feedback notes are appended to a single JSON file and that no failure damages the
 * notes already there. Most tests build a store on a temporary folder, submit messages through it,
 * then compare the returned entries with both the parsed entries and the raw bytes on disk.
 * Failures are provoked with blank messages, malformed files, a file size limit and an impossible
 * folder; after them the old bytes must be unchanged, or the folder still absent. The last test
 * writes and reads an exported document by itself.
 */
#include "StorageFixtures.h"

#include "FakeClock.h"
#include "common/CatalogError.h"
#include "storage/FeedbackDocument.h"
#include "storage/FeedbackStore.h"
#include "storage/StoragePaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <system_error>

class TestFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once before the other slots, so standard paths already point to Qt's test
    // locations when the default folder is looked up.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void defaultFolder();
    void firstNoteCreatesFolderAndFile();
    void notesAccumulateInOrder();
    void emptyMessageTouchesNothing_data();
    void emptyMessageTouchesNothing();
    void corruptFileIsLeftAlone_data();
    void corruptFileIsLeftAlone();
    void readsAnyLayout();
    void exportWithoutFileIsEmptyArray();
    void failedSubmitKeepsNotes();
    void document();
};

void TestFeedback::defaultFolder()
{
    QCOMPARE(FeedbackStore().fileURL(),
             StoragePaths::defaultRoot() + QStringLiteral("/Feedback/feedback.json"));
}

void TestFeedback::firstNoteCreatesFolderAndFile()
{
    QTemporaryDir tmp;
    // This is 1 minute 40.25 seconds after the start of 2001 in UTC, which is why createdAt must
    // be written as 100.25 below. A quarter of a second is exact in binary, so no rounding enters
    // the comparison.
    FakeClock clock(QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC));
    // None of these nested folders exists yet; the first submit has to create every level.
    const QString root = tmp.filePath(QStringLiteral("Ebrinworks/Velorin/Feedback"));
    const FeedbackStore store(root, clock);

    // Trimming covers both ends, including the ideographic space before the final line breaks,
    // while the blank line inside the message must survive.
    const FeedbackEntry entry =
        store.submit(QStringLiteral("\n \t 雨の音が好き\n\nもう少し長く　\n\n"));
    QCOMPARE(entry.message, QStringLiteral("雨の音が好き\n\nもう少し長く"));
    QCOMPARE(entry.createdAt, clock.now());
    QVERIFY(!entry.id.isNull());

    const QByteArray bytes = fixture::readFile(store.fileURL());
    const QJsonArray notes = QJsonDocument::fromJson(bytes).array();
    QCOMPARE(notes.size(), 1);
    // Compares the whole object, so a surplus member fails as well as a wrong one. The id has to
    // be in upper case and without braces.
    QCOMPARE(notes[0].toObject(),
             (QJsonObject{{"createdAt", 100.25},
                          {"id", entry.id.toString(QUuid::WithoutBraces).toUpper()},
                          {"message", entry.message}}));
    // Pretty-printed, keys in sorted order, one member per line.
    const qsizetype created = bytes.indexOf("\"createdAt\""), id = bytes.indexOf("\"id\""),
                    message = bytes.indexOf("\"message\"");
    QVERIFY2(created > 0 && created < id && id < message, bytes.constData());
    // Compact JSON would have no line breaks; one member per line inside an object inside an array
    // gives at least five.
    QVERIFY2(bytes.count('\n') >= 5, bytes.constData());
    QCOMPARE(store.entries(), QList<FeedbackEntry>{entry});
    QVERIFY(fixture::leftovers(root).isEmpty());
}

void TestFeedback::notesAccumulateInOrder()
{
    QTemporaryDir tmp;
    FakeClock clock;
    const FeedbackStore store(tmp.path(), clock);
    const FeedbackEntry first = store.submit(QStringLiteral("一つ目"));
    clock.advance(60);
    const FeedbackEntry second = store.submit(QStringLiteral("二つ目"));
    QVERIFY(first.id != second.id);
    QCOMPARE(store.entries(), (QList<FeedbackEntry>{first, second}));
    // The export must equal the file byte for byte, not just hold the same notes.
    QCOMPARE(store.exportData(), fixture::readFile(store.fileURL()));
}

void TestFeedback::emptyMessageTouchesNothing_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces and line breaks") << QStringLiteral(" \n\r\n\t ");
    // U+3000 lies outside ASCII, so a trim that knew only ASCII blanks would accept this message.
    QTest::newRow("ideographic space") << QStringLiteral("\u3000\u3000");
}

void TestFeedback::emptyMessageTouchesNothing()
{
    QFETCH(QString, message);
    QTemporaryDir tmp;
    // Even a corrupt file is not read: an empty message fails before any disk access.
    const QString root = tmp.filePath(QStringLiteral("Feedback"));
    // The root does not exist beforehand, so its absence afterwards shows that the message was
    // rejected before the folder was made.
    QVERIFY_THROWS_EXCEPTION(FeedbackStore::FeedbackError, FeedbackStore(root).submit(message));
    QVERIFY(!QFileInfo::exists(root));
}

void TestFeedback::corruptFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("[{\"id\":");
    QTest::newRow("object, not array") << QByteArray("{}");
    // From here on the rows are well-formed JSON arrays with one defect in the note, so they test
    // the check of members rather than the parser.
    QTest::newRow("note without message")
        << QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":1}])");
    QTest::newRow("id not a UUID")
        << QByteArray(R"([{"id":"note-1","createdAt":1,"message":"m"}])");
    // QUuid can parse the braced form by itself, so refusing it takes a stricter check than a
    // successful conversion.
    QTest::newRow("id in braces") << QByteArray(
        R"([{"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","createdAt":1,"message":"m"}])");
    QTest::newRow("date as text") << QByteArray(
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","createdAt":"now","message":"m"}])");
}

void TestFeedback::corruptFileIsLeftAlone()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const FeedbackStore store(tmp.path());
    fixture::writeFile(store.fileURL(), bytes);
    // Submitting has to read the old notes before it can append. If unreadable content counted as
    // an empty list, this call would replace the user's file with a single note.
    QVERIFY_THROWS_EXCEPTION(CatalogError, store.submit(QStringLiteral("メモ")));
    QVERIFY_THROWS_EXCEPTION(CatalogError, store.exportData());
    QCOMPARE(fixture::readFile(store.fileURL()), bytes);
    QVERIFY(fixture::leftovers(tmp.path()).isEmpty());
}

void TestFeedback::readsAnyLayout()
{
    QTemporaryDir tmp;
    const FeedbackStore store(tmp.path());
    // The note differs from what the store writes: other key order, no line breaks, a lower-case
    // id and an unknown member. Its date of -1.5 lies before the origin, so it must come out as
    // 23:59:58.500 on the last day of 2000.
    fixture::writeFile(
        store.fileURL(),
        R"([{"message":"古いメモ","id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","createdAt":-1.5,"extra":true}])");
    const QList<FeedbackEntry> notes = store.entries();
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes[0].id, QUuid(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
    QCOMPARE(notes[0].createdAt, QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58, 500), Qt::UTC));

    store.submit(QStringLiteral("新しいメモ"));
    const QList<FeedbackEntry> after = store.entries();
    QCOMPARE(after.size(), 2);
    QCOMPARE(after[0], notes[0]);
    // Submitting rewrites the old note too, which turns its lower-case id into upper case.
    QVERIFY(fixture::readFile(store.fileURL()).contains("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}

void TestFeedback::exportWithoutFileIsEmptyArray()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Feedback"));
    // Exporting before the first note gives a valid empty array and must not create the folder as
    // a side effect.
    const QByteArray exported = FeedbackStore(root).exportData();
    const QJsonDocument doc = QJsonDocument::fromJson(exported);
    QVERIFY(doc.isArray());
    QVERIFY(doc.array().isEmpty());
    QVERIFY(!QFileInfo::exists(root));
}

void TestFeedback::failedSubmitKeepsNotes()
{
    QTemporaryDir tmp;
    const FeedbackStore store(tmp.path());
    store.submit(QStringLiteral("残るメモ"));
    const QByteArray before = fixture::readFile(store.fileURL());
    {
        // The limit is the exact size of the present file: one note fits, but the document with
        // two notes is longer and its write must fail. The limit holds for the whole process, so
        // the block ends before the remaining checks.
        const fixture::FileSizeLimit limit(before.size());
        QVERIFY_THROWS_EXCEPTION(std::system_error, store.submit(QStringLiteral("入らないメモ")));
    }
    QCOMPARE(fixture::readFile(store.fileURL()), before);
    QVERIFY(fixture::leftovers(tmp.path()).isEmpty());

    // A root that cannot be created.
    const FeedbackStore blocked(store.fileURL() + QStringLiteral("/Feedback"));
    // The parent of this root is a regular file, so creating the folder fails whatever the user's
    // privileges. The file in the way must keep its contents.
    QVERIFY_THROWS_EXCEPTION(std::system_error, blocked.submit(QStringLiteral("メモ")));
    QCOMPARE(fixture::readFile(store.fileURL()), before);
}

void TestFeedback::document()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("ソルネ_ご意見.json"));
    const FeedbackDocument written{QByteArray("[\n]\n")};
    written.write(path);
    // Compares raw bytes, so the layout of the document has to survive as well as its JSON
    // meaning.
    QCOMPARE(FeedbackDocument::read(path).data, written.data);
    QVERIFY(fixture::leftovers(tmp.path()).isEmpty());
    // A folder handed over instead of a file has no contents to read.
    QVERIFY_THROWS_EXCEPTION(CatalogError, FeedbackDocument::read(tmp.path()));
}

QTEST_GUILESS_MAIN(TestFeedback)
#include "tst_feedback.moc"
