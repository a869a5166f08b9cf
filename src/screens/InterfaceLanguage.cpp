/*
 * Puts Qt's own texts into Japanese and picks the locale for dates and numbers, as two separate
 * choices: the translations are Japanese whatever the system locale is, while interfaceLocale()
 * replaces the C locale alone. installInterfaceLanguage() needs an existing QCoreApplication,
 * which becomes the parent of the translators.
 */
#include "screens/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Texts of Qt's own dialogs that its Japanese catalogues do not carry (yet).
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *source, const char *, int) const override
    {
        struct Text
        {
            const char *context;
            const char *source;
            const char16_t *japanese;
        };
        static constexpr Text texts[] = {
            {"FileDialog", "File name", u"ファイル名"},
            {"FileDialog", "Filter", u"ファイルの種類"},
            {"FolderDialog", "Folder", u"フォルダー"},
        };
        for (const Text &text : texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0)
                return QString::fromUtf16(text.japanese);
        }
        // A null string makes Qt go on to the translators installed earlier.
        return QString();
    }

    // The base class calls itself empty when no catalogue is loaded, and installTranslator() sends
    // no language change event for an empty translator.
    bool isEmpty() const override { return false; }
};

} // namespace

QLocale interfaceLocale(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Japanese, QLocale::Japan);
    return system;
}

void installInterfaceLanguage()
{
    auto *app = QCoreApplication::instance();
    // The mark sits on the application object, so a repeated call stops here, while a call made
    // before there is an application marks nothing and can be made again.
    if (!app || app->property("orvaneLanguage").toBool())
        return;
    app->setProperty("orvaneLanguage", true);

    const QLocale locale = interfaceLocale(QLocale::system());
    if (locale != QLocale::system())
        QLocale::setDefault(locale);

    // The translator installed last is asked first: the texts the catalogues lack go last.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtdeclarative"}) {
        auto *translator = new QTranslator(app);
        if (translator->load(QLocale(QLocale::Japanese), QString::fromLatin1(catalogue),
                             QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    QCoreApplication::installTranslator(new MissingQtTexts(app));
}
