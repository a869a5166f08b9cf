#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Turns a problem with an ambient source into the one line the listener reads after the sound's
// name.
namespace AmbientSourceDiagnostics {

// What is wrong with a local file before it is played; none for a file that can be read and for
// any address that is not a local file.
std::optional<QString> localProblem(const QUrl &url);

// Why a source stopped while loading or playing.
QString playbackFailure(const std::optional<QUrl> &url);

} // namespace AmbientSourceDiagnostics
