/*
 * Turns the arguments into one action and its text, going from left to right. An empty list keeps
 * the default action, Run, and the first unknown argument ends the scan, replacing any help or
 * version request found before it. The help and version texts end in a newline of their own; the
 * mistake line has none, because main() adds it when printing.
 */
#include "app/CommandLine.h"

#include "OrvaneConfig.h"

namespace {

QString helpText()
{
    return QStringLiteral(
        "使い方: orvane [--help | --version]\n"
        "\n"
        "湖の音に音楽を重ねる静かなラジオ Orvane のウィンドウを開きます。\n"
        "すでに起動しているときは、そのウィンドウを前面に出して終了します。\n"
        "\n"
        "  -h, --help     この説明を表示して終了します\n"
        "  -v, --version  バージョンを表示して終了します\n"
        "\n"
        "終了ステータス: 0 正常終了、1 起動できなかった、2 コマンドラインの誤り\n");
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.action = Action::Help;
            result.text = helpText();
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            // Help wins in either order: "-h -v" keeps it here, and "-v -h" overwrites the version
            // above.
            if (result.action != Action::Help) {
                result.action = Action::Version;
                result.text = QStringLiteral("orvane " ORVANE_VERSION "\n");
            }
        } else {
            // Unknown options and stray words alike: the first one is named, and nothing runs.
            result.action = Action::Mistake;
            result.text = argument.startsWith(QLatin1Char('-'))
                              ? QStringLiteral("orvane: 不明なオプション '%1'（orvane --help で使い方を表示します）")
                                    .arg(argument)
                              : QStringLiteral("orvane: 引数は受け付けません: '%1'（orvane --help で使い方を表示します）")
                                    .arg(argument);
            return result;
        }
    }
    return result;
}
