#pragma once

#include <QLocale>

// The window speaks Japanese, and so must what Qt itself draws in it (the buttons of the save
// dialog, its labels, the text field's menu). Installs Qt's own Japanese translations, with the
// few dialog texts they lack, once per application. A process under the C or POSIX locale (no
// locale set at all) also formats dates and numbers the Japanese way; any other system locale
// keeps its own formats.
void installInterfaceLanguage();

// The locale formats follow after installInterfaceLanguage() for a system locale `system`.
QLocale interfaceLocale(const QLocale &system);
