#include "host/process/ChildProcess.h"

namespace {

// Enough for any one line a tool ends with.
constexpr qsizetype TailBytes = 4096;

} // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { read(QProcess::StandardOutput); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { read(QProcess::StandardError); });
    connect(&m_process, &QProcess::finished, this, &ChildProcess::finished);
}

ChildProcess::~ChildProcess()
{
    // Listeners must not hear of an end while this object is half destroyed.
    disconnect(&m_process, nullptr, this, nullptr);
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

int ChildProcess::exitCode() const
{
    if (isRunning() || m_process.exitStatus() != QProcess::NormalExit ||
        m_process.error() == QProcess::FailedToStart)
        return -1;
    return m_process.exitCode();
}

QString ChildProcess::lastLine() const
{
    // Progress lines rewrite themselves with CR.
    QByteArray tail = m_tail;
    tail.replace('\r', '\n');
    const QList<QByteArray> lines = tail.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray trimmed = line->trimmed();
        if (!trimmed.isEmpty())
            return QString::fromLocal8Bit(trimmed);
    }
    return {};
}

void ChildProcess::read(QProcess::ProcessChannel channel)
{
    m_process.setReadChannel(channel);
    const QByteArray bytes = m_process.readAll();
    if (bytes.isEmpty())
        return;
    // With the output forwarded, only the error channel arrives here.
    m_tail = (m_tail + bytes).right(TailBytes);
    emit output(bytes);
}
