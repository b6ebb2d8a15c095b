#include "host/ConsoleWindow.h"

#include "host/ChildProcess.h"

#include <QFontDatabase>
#include <QScrollBar>

ConsoleWindow::ConsoleWindow(ChildProcess& child, const QString& title)
{
    setObjectName(QStringLiteral("ConsoleWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #d0d0d0; }"));
    resize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 82, fontMetrics().height() * 26);

    QProcess& process = child.process();
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [this, &process] { append(process.readAllStandardOutput()); });
    connect(&child, &ChildProcess::finished, this, &QWidget::close);
    connect(&child, &QObject::destroyed, this, &QWidget::close);
}

void ConsoleWindow::append(const QByteArray& bytes)
{
    // Progress lines rewrite themselves with CR; show each state on its own line.
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    moveCursor(QTextCursor::End);
    insertPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
