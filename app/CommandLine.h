#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

// Reads `arguments` (without the program's name) with `parser`, whose options
// the program has added. Returns what is wrong with them in the words both
// programs use ("unknown option --fast", "-o needs a value"), or nothing when
// they parse. Options may come in any order, before or after the folders.
std::optional<QString> readArguments(QCommandLineParser& parser, const QStringList& arguments);

// How many times `option` was given.
qsizetype timesGiven(const QCommandLineParser& parser, const QCommandLineOption& option);
