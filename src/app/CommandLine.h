#pragma once

#include <QString>
#include <QStringList>

// What `orvane` is asked on its command line. The application itself takes no arguments: it is
// started from the desktop and keeps its choices in its own files. A terminal may ask for the
// help and the version; anything else is a mistake, reported in one line with status 2.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Mistake
    };

    // Exit statuses, as the manual page lists them.
    static constexpr int success = 0;
    static constexpr int cannotStart = 1;
    static constexpr int usageError = 2;

    Action action = Action::Run;
    // For Help and Version, the text for standard output; for Mistake, the one line for
    // standard error.
    QString text;

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList &arguments);
};
