/*
 * Probes the files QSettings would open in the user and system scopes and, when one of them is
 * refused, points that whole scope at a temporary folder. QSettings::setPath() does not affect
 * objects that already exist, so guard() has to run before the first QSettings is made.
 */
#include "common/SettingsFiles.h"

#include "common/GuardedFile.h"
#include "common/Logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace SettingsFiles {

namespace {

// The first file of `folder` that QSettings would open for this application and that is not a
// regular file; empty when there is none.
QString untrusted(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // Both names must be set on the application before this runs, since the file names are built
    // from them.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QStringList files;
    if (!organization.isEmpty()) {
        files << folder + QLatin1Char('/') + organization + QLatin1Char('/') + application +
                     QStringLiteral(".conf")
              << folder + QLatin1Char('/') + organization + QStringLiteral(".conf");
    } else {
        files << folder + QLatin1Char('/') + application + QStringLiteral(".conf");
    }
    for (const QString &file : files) {
        const GuardedFile::Look look = GuardedFile::look(file);
        // Only Refused counts; an absent file is normal, as on a first start.
        if (look.outcome == GuardedFile::Outcome::Refused) {
            qCWarning(lcApp).noquote()
                << "settings file" << file << "cannot be read:" << look.reason
                << "- this run uses the default settings and keeps no change";
            return file;
        }
    }
    return {};
}

} // namespace

void guard()
{
    // Static, so the folder outlives this call and is removed at exit. Both scopes share it, kept
    // apart by the subfolders user and system.
    static std::unique_ptr<QTemporaryDir> empty;
    const struct
    {
        QSettings::Scope scope;
        QString folder;
    } scopes[] = {
        {QSettings::UserScope,
         QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {QSettings::SystemScope, QLibraryInfo::path(QLibraryInfo::SettingsPath)},
    };
    for (const auto &[scope, folder] : scopes) {
        if (untrusted(folder).isEmpty())
            continue;
        if (!empty)
            empty = std::make_unique<QTemporaryDir>();
        const QString path =
            empty->path() +
            (scope == QSettings::UserScope ? QStringLiteral("/user") : QStringLiteral("/system"));
        // setPath() keeps a separate path for each format and scope, so both formats are
        // redirected.
        QSettings::setPath(QSettings::NativeFormat, scope, path);
        QSettings::setPath(QSettings::IniFormat, scope, path);
    }
}

} // namespace SettingsFiles
