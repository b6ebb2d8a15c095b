#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

// A program the host started and keeps track of until it ends.
class ChildProcess : public QObject
{
    Q_OBJECT

public:
    explicit ChildProcess(QObject* parent = nullptr);
    // Ends the program if it still runs, without announcing it.
    ~ChildProcess() override;

    QProcess& process() { return m_process; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The exit code once it has ended; -1 when it crashed or never ran.
    int exitCode() const;
    // The last non-empty line the program wrote on a channel the host reads
    // (its error channel, or both when they are merged): where a failing tool
    // says why. Empty when nothing is read, e.g. in a console of its own.
    QString lastLine() const;

signals:
    // Bytes as the program wrote them on the channels the host reads.
    void output(const QByteArray& bytes);
    void finished();

private:
    void read(QProcess::ProcessChannel channel);

    QProcess m_process;
    QByteArray m_tail;
};
