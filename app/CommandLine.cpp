/*
 * Parses a program's arguments and rewrites the parser's complaints in the program's own short
 * phrasing: an unknown option, an option missing its value, or any other error with its final
 * period dropped and its first letter lowered. timesGiven counts how many times any of an option's
 * names appears among the names the parser recorded.
 */
#include "app/CommandLine.h"

#include <QRegularExpression>

std::optional<QString> readArguments(QCommandLineParser& parser, const QStringList& arguments)
{
    // The parser takes the first entry for the program's name.
    if (parser.parse(QStringList{QString()} + arguments))
        return std::nullopt;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.constFirst();
        // A one-letter name gets one dash and a longer one gets two: "f" becomes "-f" and "fast"
        // becomes "--fast".
        const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return QStringLiteral("unknown option %1%2").arg(dashes, name);
    }
    // The parser's other complaint is an option given without its value.
    static const QRegularExpression missingValue(QStringLiteral("^Missing value after '(.*)'\\.$"));
    const QString error = parser.errorText();
    if (const QRegularExpressionMatch match = missingValue.match(error); match.hasMatch())
        return QStringLiteral("%1 needs a value").arg(match.captured(1));
    // Any other error keeps the parser's words, reshaped to fit a sentence: "Bad thing." becomes
    // "bad thing".
    QString said = error;
    if (said.endsWith(QLatin1Char('.')))
        said.chop(1);
    if (!said.isEmpty())
        said[0] = said[0].toLower();
    return said;
}

qsizetype timesGiven(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    qsizetype count = 0;
    // optionNames holds one entry for each occurrence, as typed, so "-o a -o b" counts 2. An
    // option with several names matches any of them.
    for (const QString& name : parser.optionNames()) {
        if (option.names().contains(name))
            ++count;
    }
    return count;
}
