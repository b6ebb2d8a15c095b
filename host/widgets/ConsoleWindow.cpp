/*
 * Shows a ChildProcess's output in a read-only, unwrapped monospace view that deletes itself when
 * closed. Output bytes are appended as they arrive. A zero exit closes the window. Any other exit
 * prints the code, marks the title and sets m_failed, so the window stays open.
 */
#include "host/widgets/ConsoleWindow.h"

#include "host/process/ChildProcess.h"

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
    // Sized for about 82 columns and 26 lines of the fixed font.
    resize(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 82, fontMetrics().height() * 26);

    connect(&child, &ChildProcess::output, this, &ConsoleWindow::append);
    connect(&child, &ChildProcess::finished, this, [this, &child] { ended(child.exitCode()); });
    // If the child is destroyed before a failure is reported, the window closes. After a failure
    // it stays open for reading.
    connect(&child, &QObject::destroyed, this, [this] {
        if (!m_failed)
            close();
    });
}

void ConsoleWindow::ended(int exitCode)
{
    // exitCode() is -1 for a crash or a program that never ran, so those count as failures too.
    if (exitCode == 0) {
        close();
        return;
    }
    m_failed = true;
    append(QStringLiteral("\n%1 ended with code %2. Close this window when you have read it.\n")
               .arg(windowTitle())
               .arg(exitCode)
               .toLocal8Bit());
    setWindowTitle(windowTitle() + QStringLiteral(" - failed"));
}

void ConsoleWindow::append(const QByteArray& bytes)
{
    // Progress lines rewrite themselves with CR; show each state on its own line.
    QString text = QString::fromLocal8Bit(bytes);
    // CR LF becomes a single LF first, so a Windows line end does not make two lines. A lone CR
    // then becomes LF, so "a\r\nb\rc" shows as three lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A click can move the cursor even in a read-only view. Without this step the text would be
    // inserted there instead of at the end.
    moveCursor(QTextCursor::End);
    insertPlainText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
