// The about sheet over the real window: the effect switches kept across runs, the rating switch
// and reset (and their protection), the manual refresh, the guide link and the feedback box with
// its export, on a temporary data root.
#include "ScreenHarness.h"
#include "SiteControl.h"

#include "radio/StreamingModel.h"
#include "storage/FeedbackStore.h"
#include "storage/RatingsStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLocale>
#include <QSettings>
#include <QtTest>

namespace {

// The window must speak Japanese where no locale is set at all, as under scripts/run.
const bool noLocale = [] {
    // This initialiser runs while the program loads, before main creates the application, so the
    // environment is already set when Qt first looks up the system locale. LC_ALL outranks the
    // other LC_ variables.
    qputenv("LC_ALL", "C");
    qunsetenv("LANG");
    qunsetenv("LANGUAGE");
    return true;
}();

// Path and query together, as the site's rules match them. Tests that answer it with 503 work from
// the catalog copy openWith puts in the data root.
const QString catalogPath = QStringLiteral("/?ebrin_catalog=1");
// The adjacent literals join into one string, including the space between the two sentences; tests
// compare it whole with the status line.
const QString thanks =
    QStringLiteral("ご意見ありがとうございます。アプリの改善に役立てさせていただきます。 "
                   "このパソコンに保存しました。まだ送信されていません。");
const QString notSaved =
    QStringLiteral("保存できませんでした。入力を残しています。もう一度お試しください。");
// Export can fail at two points: notRead shows before a save dialog is opened, notWritten after a
// file has been chosen.
const QString notRead =
    QStringLiteral("ご意見を読み込めませんでした。保存データはそのまま残しています。");
const QString notWritten =
    QStringLiteral("書き出せませんでした。保存データはそのまま残しています。");

// WCAG 2 contrast of two opaque colours.
double contrast(const QColor &a, const QColor &b)
{
    // Gives the same ratio whichever colour comes first, from 1 for equal colours to 21 for black
    // on white: (1 + 0.05) / (0 + 0.05). Alpha is ignored, so translucent colours must go through
    // over() first.
    const auto luminance = [](const QColor &c) {
        // Undoes the sRGB transfer curve, because the weights below apply to linear light.
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// `top`, perhaps translucent, laid over the opaque `ground`.
QColor over(const QColor &top, const QColor &ground)
{
    // Mixes each channel by the alpha of `top`: red 1.0 at alpha 0.25 over red 0.2 gives 0.25 +
    // 0.15 = 0.4. The result is opaque, as contrast() needs.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + ground.redF() * (1 - a)),
                            float(top.greenF() * a + ground.greenF() * (1 - a)),
                            float(top.blueF() * a + ground.blueF() * (1 - a)));
}

// A file that cannot be opened gives the same empty array as an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Stands in for the save dialog: remembers the proposed name and answers as the test says.
class FakeSaveDialog : public QObject
{
    Q_OBJECT
public:
    // Gains one entry per open() call, so its size also tells how often the dialog was asked for.
    QStringList proposed;
    Q_INVOKABLE void open(const QString &name) { proposed << name; }
Q_SIGNALS:
    // The test emits these itself to play the listener's answer.
    void accepted(const QUrl &file);
    void rejected();
};

// Opens URLs for the test instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // setUrlHandler finds this slot by the name "open", so the name and the single QUrl parameter
    // have to stay as they are.
    void open(const QUrl &url) { opened << url; }
};

// Each test opens its own window, most through openWith, and works on the sheet with press,
// typeMessage and status. Data roots are new for each window, while m_config is shared by the
// whole run, so settings carry over from one window to the next.
class TestAboutSheet : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    SiteControl m_site;
    // Holds one window at a time. Item pointers taken from it are dead once openWith replaces it.
    std::unique_ptr<ScreenHarness> m_screen;

    // Asks the current home on every call, so after openWith it returns the new window's model.
    StreamingModel *radio() const { return m_screen->home->radio(); }
    QQuickItem *item(const QString &name) const { return m_screen->item(name); }
    QString notesFile() const
    {
        return m_screen->data.filePath(QStringLiteral("Feedback/feedback.json"));
    }

    // A window on a fresh data root with the site's catalog cached, `prepare` run on the root
    // first.
    bool openWith(const std::function<void(const QString &)> &prepare = {})
    {
        // The old window, its engine and its data root go before the new harness is built;
        // assigning alone would build the new one while the old still lived.
        m_screen.reset();
        m_screen = std::make_unique<ScreenHarness>();
        const QString root = m_screen->data.path();
        // Has to happen before open(), which builds RadioHome on this root.
        QFile::copy(qEnvironmentVariable("ORVANE_SITE_DIR") + "/ebrin-catalog.json",
                    QDir(root).filePath(QStringLiteral("catalog.json")));
        // Runs after the catalog copy and before RadioHome exists, so a file planted here is what
        // the application finds at startup. An empty function is skipped.
        if (prepare)
            prepare(root);
        return m_screen->open() && showSheet();
    }

    bool showSheet()
    {
        if (!m_screen->click(QStringLiteral("aboutButton")))
            return false;
        // Looks the sheet up again on each poll, because it may not exist until some time after
        // the click.
        return QTest::qWaitFor([&] {
            QQuickItem *sheet = item(QStringLiteral("AboutSheet"));
            return sheet && sheet->isVisible();
        });
    }

    bool closeSheet()
    {
        // Waits for the sheet to leave the item tree, not merely to hide: item() also finds
        // invisible items. The screen's own flag must have gone back too.
        return press(QStringLiteral("closeAbout")) &&
               QTest::qWaitFor([&] { return !item(QStringLiteral("AboutSheet")); }) &&
               !m_screen->screen()->property("showAbout").toBool();
    }

    // Scrolls the sheet the way a reader would until `name` is in view, then presses it.
    bool press(const QString &name)
    {
        QQuickItem *target = item(name);
        QQuickItem *scroller = item(QStringLiteral("aboutScroller"));
        if (!target || !scroller)
            return false;
        // A target outside the scroller is pressed where it stands.
        if (scroller->isAncestorOf(target)) {
            auto *content = scroller->property("contentItem").value<QQuickItem *>();
            // Measured in the content's coordinates, so the current scroll position does not alter
            // it.
            const qreal y = target->mapToItem(content, QPointF()).y();
            // The furthest the sheet can scroll, or 0 when all its content fits.
            const qreal most = std::max<qreal>(0, scroller->property("contentHeight").toReal() -
                                                      scroller->height());
            // Aims to bring the target's top to the middle of the view. With y = 900, a view 600
            // high and content 1000 high, 900 - 300 = 600 is clamped to 400, which leaves the
            // target 500 down the view.
            scroller->setProperty("contentY",
                                  std::clamp<qreal>(y - scroller->height() / 2, 0, most));
        }
        if (!target->isVisible())
            return false;
        // The press is sent to disabled items too, so true means it was delivered, not that
        // anything reacted. protectedRatingsCannotBeChanged relies on this.
        QTest::mouseClick(m_screen->window, Qt::LeftButton, {}, m_screen->centre(target));
        return true;
    }

    bool typeMessage(const QString &text)
    {
        if (!press(QStringLiteral("feedbackField")))
            return false;
        // Commits the text as an input method does, since typeKeys can only send Latin characters.
        // The press above gives the field the focus; the commit adds to text already there, so a
        // test wanting a fresh message clears the field first.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(m_screen->window->focusObject(), &event);
        return true;
    }

    // A missing item and a hidden one both count as not shown.
    bool shown(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // Gives what a reader can see: a hidden line yields an empty string whatever text it holds.
    // The sheet must be open, because the line is used without a null check.
    QString status() const
    {
        QQuickItem *line = item(QStringLiteral("feedbackStatus"));
        return line->isVisible() ? line->property("text").toString() : QString();
    }

    // Swaps the export dialog of the open sheet for a fake. The sheet becomes its parent and
    // deletes it, so the pointer is good only while that sheet exists, and each new sheet needs
    // its own call.
    FakeSaveDialog *fakeDialog()
    {
        auto *dialog = new FakeSaveDialog;
        dialog->setParent(item(QStringLiteral("AboutSheet")));
        item(QStringLiteral("feedbackSection"))
            ->setProperty("exportDialog", QVariant::fromValue<QObject *>(dialog));
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(SiteControl::available());
        // Sends QSettings to a temporary folder, away from the user's own configuration. It must
        // be set before the first window reads a setting; the two names below complete the path
        // for a plain QSettings().
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("Ebrinworks"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    }

    void cleanupTestCase()
    {
        // The window goes first, while the site and the settings folder are still there.
        m_screen.reset();
        m_site.reset();
    }

    void effectSwitchSurvivesARestart_data()
    {
        // `key` serves twice: as the property read from home and as the name of the stored
        // setting.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("rain") << "rainSwitch"
                              << "rainVisualsEnabled";
        QTest::newRow("river") << "riverSwitch"
                               << "riverVisualsEnabled";
        QTest::newRow("ripple") << "rippleSwitch"
                                << "rippleVisualsEnabled";
    }

    void effectSwitchSurvivesARestart()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        QVERIFY(item(name)->property("checked").toBool());
        QVERIFY(press(name));
        QCOMPARE(m_screen->home->property(key.toUtf8()).toBool(), false);
        QCOMPARE(item(name)->property("checked").toBool(), false);

        // A new run reads the switch back off, and the other two stay on.
        QVERIFY(openWith());
        // The second openWith made a new data root but kept m_config, so the switch can only have
        // been remembered through the settings.
        QCOMPARE(m_screen->home->property(key.toUtf8()).toBool(), false);
        QCOMPARE(item(name)->property("checked").toBool(), false);
        for (const char *other : {"rainSwitch", "riverSwitch", "rippleSwitch"})
            if (name != QLatin1String(other))
                QVERIFY(item(other)->property("checked").toBool());
        // Turns the switch on again because the next row shares the same settings and begins by
        // expecting its switch on and the others too.
        QVERIFY(press(name));
        QCOMPARE(QSettings().value(key).toBool(), true);
    }

    void ratingsSwitchAndReset()
    {
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        radio()->setRating(QStringLiteral("trk-001"), 1);
        const QString ratings = m_screen->data.filePath(QStringLiteral("ratings.json"));
        QVERIFY(!item(QStringLiteral("ratingsProtected"))->isVisible());

        // Reads the starting state instead of assuming it; the later checks expect its opposite.
        const bool before = radio()->ratingsEnabled();
        QCOMPARE(item(QStringLiteral("ratingsSwitch"))->property("checked").toBool(), before);
        QVERIFY(press(QStringLiteral("ratingsSwitch")));
        // A new store reads the file from disk, so this proves the change was saved and not just
        // held by the model.
        QCOMPARE(RatingsStore(m_screen->data.path()).load().enabled, !before);
        QCOMPARE(item(QStringLiteral("ratingsSwitch"))->property("checked").toBool(), !before);

        // Cancelling the question changes nothing; confirming clears the ratings only.
        QVERIFY(press(QStringLiteral("resetRatingsButton")));
        QTRY_VERIFY(shown(QStringLiteral("resetCancel")));
        // click() waits for a drawn frame first, which a popup needs before its buttons have their
        // places.
        QVERIFY(m_screen->click(QStringLiteral("resetCancel")));
        QTRY_VERIFY(!shown(QStringLiteral("resetCancel")));
        QCOMPARE(radio()->rating(QStringLiteral("trk-001")), std::optional<int>(1));
        QVERIFY(press(QStringLiteral("resetRatingsButton")));
        QTRY_VERIFY(shown(QStringLiteral("resetConfirm")));
        // The red "リセット" reads at 4.5:1 or more at every time of day, on the question's
        // panel and on its own button's tint of it.
        QQuickItem *confirm = item(QStringLiteral("resetConfirm"));
        // The dialog is a popup and not an item, so item() cannot find it; object() can, and its
        // background is an item again.
        QQuickItem *dialogGround = qvariant_cast<QQuickItem *>(
            m_screen->object(QStringLiteral("resetDialog"))->property("background"));
        QQuickItem *buttonGround = qvariant_cast<QQuickItem *>(confirm->property("background"));
        QQuickItem *label = qvariant_cast<QQuickItem *>(confirm->property("contentItem"));
        // Kept so that the preview loop can be undone before the reset is confirmed.
        const int shownMinute = m_screen->home->minute();
        // Covers the day in 144 steps, from minute 0 to 1430.
        for (int minute = 0; minute < 1440; minute += 10) {
            m_screen->home->preview(minute);
            const QColor ink = label->property("color").value<QColor>();
            const QColor panel = dialogGround->property("color").value<QColor>();
            // The button's tint may be translucent, so it is flattened onto the panel before the
            // contrast is measured.
            const QColor ground = over(buttonGround->property("color").value<QColor>(), panel);
            // Keeps the ink recognisably red; otherwise a black or white label could pass the
            // contrast check.
            QVERIFY2(ink.red() > ink.green() && ink.red() > ink.blue(), qPrintable(ink.name()));
            for (const QColor &under : {panel, ground})
                QVERIFY2(contrast(ink, under) >= 4.5,
                         qPrintable(QStringLiteral("%1 on %2 at minute %3: %4:1").arg(ink.name(), under.name())
                                        .arg(minute).arg(contrast(ink, under), 0, 'f', 2)));
        }
        m_screen->home->preview(shownMinute);
        QVERIFY(m_screen->click(QStringLiteral("resetConfirm")));
        QTRY_VERIFY(!shown(QStringLiteral("resetConfirm")));
        QCOMPARE(radio()->rating(QStringLiteral("trk-001")), std::nullopt);
        QVERIFY(RatingsStore(m_screen->data.path()).load().tracks.isEmpty());
        // The reset leaves the switch as the test last set it.
        QCOMPARE(RatingsStore(m_screen->data.path()).load().enabled, !before);
        // A reset empties the file's ratings but keeps the file.
        QVERIFY(QFile::exists(ratings));
    }

    void protectedRatingsCannotBeChanged()
    {
        const QByteArray corrupt("{ not ratings");
        // A QVERIFY that fails in here records the failure but returns from the lambda only, not
        // from the test.
        QVERIFY(openWith([&](const QString &root) {
            QFile file(QDir(root).filePath(QStringLiteral("ratings.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(corrupt);
        }));
        QVERIFY(radio()->ratingsStorageBlocked());
        QQuickItem *warning = item(QStringLiteral("ratingsProtected"));
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->property("text").toString(),
                 QStringLiteral("好みの保存データを開けないため、上書きせず保護しています。評価の変"
                                "更はできません。"));
        QVERIFY(!item(QStringLiteral("ratingsSwitch"))->isEnabled());
        QVERIFY(!item(QStringLiteral("resetRatingsButton"))->isEnabled());
        // Both controls are disabled but visible, so press() succeeds and the clicks must have no
        // effect.
        QVERIFY(press(QStringLiteral("resetRatingsButton")));
        QVERIFY(press(QStringLiteral("ratingsSwitch")));
        // Nothing signals that a dialog did not open, so the test allows it time to appear.
        QTest::qWait(200);
        QVERIFY(!shown(QStringLiteral("resetConfirm")));
        QCOMPARE(contents(m_screen->data.filePath(QStringLiteral("ratings.json"))), corrupt);
    }

    void refreshAndCatalogDate()
    {
        // No catalog yet, and the site answers slowly.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"delayMs", 2500}}}));
        // Builds the harness directly, because openWith would put a cached catalog in the root.
        // The site's delay has to outlast opening the window and the sheet, or the loading state
        // below would be over before it is checked.
        m_screen.reset();
        m_screen = std::make_unique<ScreenHarness>();
        QVERIFY(m_screen->open());
        QVERIFY(showSheet());
        QVERIFY(radio()->loadingCatalog());
        QVERIFY(!item(QStringLiteral("refreshButton"))->isEnabled());
        QVERIFY(!item(QStringLiteral("catalogDateLine"))->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!radio()->loadingCatalog(), 30000);
        QVERIFY(item(QStringLiteral("refreshButton"))->isEnabled());
        QVERIFY(radio()->catalogDate().isValid());
        const QDateTime date = radio()->catalogDate().toLocalTime();
        // The Japanese numeric date and short time, though the process runs under the C locale.
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        // Confirms that noLocale took effect, so the Japanese format below cannot come from the
        // system locale.
        QCOMPARE(QLocale::system().language(), QLocale::C);
        QCOMPARE(item(QStringLiteral("catalogDateLine"))->property("text").toString(),
                 QStringLiteral("一覧更新：") +
                     japanese.toString(date.date(), QLocale::ShortFormat) + " " +
                     japanese.toString(date.time(), QLocale::ShortFormat));
        QVERIFY(item(QStringLiteral("catalogDateLine"))->isVisible());

        // The new delay holds the second load open long enough to see the button disabled again.
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"delayMs", 1500}}}));
        QVERIFY(press(QStringLiteral("refreshButton")));
        QVERIFY(radio()->loadingCatalog());
        QVERIFY(!item(QStringLiteral("refreshButton"))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!radio()->loadingCatalog(), 30000);
        QVERIFY(m_site.reset());
    }

    void guideOpensInTheBrowser()
    {
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QVERIFY(press(QStringLiteral("guideLink")));
        // Removed before the comparison, which may return early, because QDesktopServices keeps a
        // bare pointer to the local catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(
            catcher.opened,
            QList<QUrl>{QUrl(QStringLiteral("https://orvane.test/?ebrin_library=1&view=guide"))});
        QVERIFY(item(QStringLiteral("AboutSheet")));
    }

    void feedbackIsSavedTrimmed()
    {
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        QQuickItem *submit = item(QStringLiteral("feedbackSubmit"));
        QQuickItem *field = item(QStringLiteral("feedbackField"));
        QVERIFY(!submit->isEnabled());
        // A space, a line break and the full-width space U+3000: all whitespace, so the message
        // still counts as empty.
        QVERIFY(typeMessage(QStringLiteral(" \n\u3000 ")));
        QVERIFY(!submit->isEnabled());

        // Clears the blanks just typed, as typeMessage would add to them.
        field->setProperty("text", QString());
        QVERIFY(typeMessage(QStringLiteral("  雨の曲がもっとほしい  ")));
        QVERIFY(press(QStringLiteral("feedbackSubmit")));
        QCOMPARE(status(), thanks);
        QCOMPARE(item(QStringLiteral("feedbackStatus"))->property("text").toString(), thanks);
        QCOMPARE(field->property("text").toString(), QString());
        const QList<FeedbackEntry> notes =
            FeedbackStore(m_screen->data.filePath(QStringLiteral("Feedback"))).entries();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().message, QStringLiteral("雨の曲がもっとほしい"));

        // Reopening starts with an empty box and no status.
        QVERIFY(closeSheet());
        QVERIFY(showSheet());
        QCOMPARE(item(QStringLiteral("feedbackField"))->property("text").toString(), QString());
        QCOMPARE(status(), QString());
    }

    void exportWritesTheChosenFile()
    {
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        QVERIFY(typeMessage(QStringLiteral("静かな曲が好き")));
        QVERIFY(press(QStringLiteral("feedbackSubmit")));
        FakeSaveDialog *dialog = fakeDialog();
        QTemporaryDir out;

        // Cancelling changes nothing.
        QVERIFY(press(QStringLiteral("feedbackExport")));
        // The proposed name carries no extension; the accepted one below gains .json when written.
        QCOMPARE(dialog->proposed, QStringList{QStringLiteral("ソルネ_ご意見")});
        // The handlers run within the emit, so the status can be checked on the next line.
        Q_EMIT dialog->rejected();
        QCOMPARE(status(), thanks);
        QVERIFY(QDir(out.path()).isEmpty());

        // The name as chosen gets its JSON extension.
        QVERIFY(press(QStringLiteral("feedbackExport")));
        Q_EMIT dialog->accepted(QUrl::fromLocalFile(out.filePath(QStringLiteral("ソルネ_ご意見"))));
        QCOMPARE(contents(out.filePath(QStringLiteral("ソルネ_ご意見.json"))),
                 contents(notesFile()));
        QCOMPARE(status(), thanks);

        // A place that cannot be written: its folder is a file.
        QFile blocker(out.filePath(QStringLiteral("blocker")));
        // With a plain file named blocker in place, blocker/x.json cannot be created whatever the
        // permissions, even for root.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(press(QStringLiteral("feedbackExport")));
        Q_EMIT dialog->accepted(
            QUrl::fromLocalFile(out.filePath(QStringLiteral("blocker/x.json"))));
        QCOMPARE(status(), notWritten);
        // Three presses, three dialogs: cancelled, accepted, and accepted with an unwritable
        // place.
        QCOMPARE(dialog->proposed.size(), 3);
    }

    // The real save dialog, driven with the keyboard: it opens in Japanese in the documents
    // folder with the proposed name, and the name typed into it is where the notes land.
    void exportThroughTheRealDialog()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        const QByteArray realHome = qgetenv("HOME");
        // Must be set before the dialog looks up the documents folder, which then resolves to
        // Documents under the temporary home.
        qputenv("HOME", home.path().toUtf8());
        // Restores HOME on every way out, including a failed QVERIFY. It is declared after `home`,
        // so it runs before that folder is deleted.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });

        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        QVERIFY(openWith());
        QVERIFY(typeMessage(QStringLiteral("静かな曲が好き")));
        QVERIFY(press(QStringLiteral("feedbackSubmit")));
        QVERIFY(press(QStringLiteral("feedbackExport")));
        QQuickItem *nameField = nullptr;
        // The assignment inside the condition repeats the lookup on each poll and leaves the found
        // field in nameField for the rest of the test.
        QTRY_VERIFY_WITH_TIMEOUT((nameField = item(QStringLiteral("fileNameTextField"))) &&
                                     nameField->isVisible() && nameField->isEnabled(),
                                 10000);
        QCOMPARE(nameField->property("text").toString(), QStringLiteral("ソルネ_ご意見.json"));

        // What Qt draws in the dialog is Japanese.
        QQuickItem *dialog = nameField;
        // Climbs to the dialog's outermost item, stopping just below the window's content or the
        // overlay, so the texts gathered next come from the dialog and not from the sheet behind
        // it.
        while (dialog->parentItem() && dialog->parentItem() != m_screen->window->contentItem() &&
               !dialog->parentItem()->inherits("QQuickOverlay"))
            dialog = dialog->parentItem();
        QStringList texts;
        // A std::function, so that the lambda can call itself by name.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            // Skips the whole branch below a hidden item, so only text that is on show is
            // collected.
            if (!at->isVisible())
                return;
            const QString text = at->property("text").toString();
            if (!text.isEmpty() && (at->inherits("QQuickText") || at->inherits("QQuickButton")))
                texts << text;
            for (QQuickItem *child : at->childItems())
                collect(child);
        };
        collect(dialog);
        // The list compares whole entries, so each label must match exactly and not just occur
        // within a longer text.
        for (const char *japanese : {"意見を書き出す", "ファイル名", "保存", "キャンセル"})
            QVERIFY2(texts.contains(QString::fromUtf8(japanese)), qPrintable(texts.join('|')));
        for (const char *english : {"File name", "Filter", "Save", "Cancel", "Open"})
            QVERIFY2(!texts.contains(QLatin1String(english)), qPrintable(texts.join('|')));

        // A name of the listener's own, typed with the keys; Tab to "保存" and press it.
        QTest::mouseClick(m_screen->window, Qt::LeftButton, {}, m_screen->centre(nameField));
        // Keys go to the item with active focus, so typing waits for the click to take effect.
        QTRY_VERIFY(nameField->hasActiveFocus());
        // Selects the proposed name so that the typed one replaces it.
        QTest::keyClick(m_screen->window, Qt::Key_A, Qt::ControlModifier);
        m_screen->typeKeys(QStringLiteral("mine"));
        QTest::keyClick(m_screen->window, Qt::Key_Return);
        const auto onSave = [&] {
            QQuickItem *at = m_screen->window->activeFocusItem();
            return at && at->property("text").toString() == QStringLiteral("保存");
        };
        // At most 12 tabs, stopping as soon as the save button has the focus. Running out also
        // ends the loop, hence the check after it.
        for (int i = 0; i < 12 && !onSave(); ++i)
            QTest::keyClick(m_screen->window, Qt::Key_Tab);
        QVERIFY(onSave());
        QTest::keyClick(m_screen->window, Qt::Key_Space);
        const QString written = home.filePath(QStringLiteral("Documents/mine.json"));
        // Saving finishes some time after the key press, so the file is polled for; on failure the
        // status line is printed as the reason.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(written), qPrintable(status()), 5000);
        QCOMPARE(contents(written), contents(notesFile()));
        QTRY_VERIFY(!nameField->isVisible());
        QCOMPARE(item(QStringLiteral("feedbackSection"))->property("exporting").toBool(), false);
        QCOMPARE(status(), thanks);
    }

    void corruptNotesKeepTheText()
    {
        QVERIFY(m_site.setRules({QJsonObject{{"path", catalogPath}, {"status", 503}}}));
        // The closing bracket is missing, so this is not valid JSON.
        const QByteArray corrupt("[{\"message\": 1}");
        QVERIFY(openWith([&](const QString &root) {
            QVERIFY(QDir(root).mkpath(QStringLiteral("Feedback")));
            QFile file(QDir(root).filePath(QStringLiteral("Feedback/feedback.json")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(corrupt);
        }));
        FakeSaveDialog *dialog = fakeDialog();
        QVERIFY(typeMessage(QStringLiteral("消えないでほしい")));
        QVERIFY(press(QStringLiteral("feedbackSubmit")));
        QCOMPARE(status(), notSaved);
        // The typed text stays in the field when saving fails, so the listener can try again.
        QCOMPARE(item(QStringLiteral("feedbackField"))->property("text").toString(),
                 QStringLiteral("消えないでほしい"));
        QVERIFY(press(QStringLiteral("feedbackExport")));
        QCOMPARE(status(), notRead);
        // Unreadable notes are reported before a save dialog is ever asked for.
        QVERIFY(dialog->proposed.isEmpty());
        QCOMPARE(contents(notesFile()), corrupt);
        // Hidden files are listed too, so a temporary or backup file left beside the notes would
        // fail the test.
        QCOMPARE(QDir(m_screen->data.filePath(QStringLiteral("Feedback")))
                     .entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("feedback.json")});
    }
};

QTEST_MAIN(TestAboutSheet)
#include "tst_aboutsheet.moc"
