#pragma once

#include <QPlainTextEdit>

class ChildProcess;

// A console of the program's own for hosts without one: shows what a batch
// prints while it runs and closes by itself when the batch succeeds. After a
// failure it says so and stays until the user closes it, so the reason can be
// read.
class ConsoleWindow : public QPlainTextEdit
{
    Q_OBJECT

public:
    ConsoleWindow(ChildProcess& child, const QString& title);

private:
    void append(const QByteArray& bytes);
    void ended(int exitCode);

    bool m_failed = false;
};
