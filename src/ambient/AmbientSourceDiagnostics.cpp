/*
 * Picks the listener's message for an ambient source by asking the file system about local files.
 * playbackFailure() reuses localProblem(), so a file that vanished after play() is named as
 * missing.
 */
#include "ambient/AmbientSourceDiagnostics.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace AmbientSourceDiagnostics {

std::optional<QString> localProblem(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    struct stat info;
    // stat() follows links, so a link to a regular file passes. errno must be read before another
    // call can change it.
    if (::stat(path.constData(), &info) != 0) {
        // A missing file, or a folder on its way that is really a file: both mean "not there".
        if (errno == ENOENT || errno == ENOTDIR)
            return QStringLiteral("音声ファイルが見つかりません");
        return QStringLiteral("音声ファイルを開けません。アクセス権や接続を確認してください");
    }
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("音声ファイルではありません");
    if (::access(path.constData(), R_OK) != 0)
        return QStringLiteral("音声ファイルを開けません。アクセス権を確認してください");
    return std::nullopt;
}

QString playbackFailure(const std::optional<QUrl> &url)
{
    if (!url || !url->isLocalFile())
        return QStringLiteral("音源を読み込めません。接続を確認してください");
    // The file itself looks readable, which leaves its format or contents as the thing to check.
    return localProblem(*url).value_or(
        QStringLiteral("音声ファイルを再生できません。形式や内容を確認してください"));
}

} // namespace AmbientSourceDiagnostics
