#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QWidget>

ModalAnswer::ModalAnswer(Answer answer, std::chrono::milliseconds patience)
    : m_answer(std::move(answer))
{
    connect(&m_poll, &QTimer::timeout, this, &ModalAnswer::poll);
    m_poll.start(std::chrono::milliseconds(5));
    connect(&m_deadline, &QTimer::timeout, this, &ModalAnswer::giveUp);
    m_deadline.start(patience);
}

void ModalAnswer::poll()
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        return;
    // The answer may wait for events itself; it must not be entered twice.
    m_poll.stop();
    m_answered = true;
    m_answer(*window);
    // Closed as it should be: a later window is none of this answer's business.
    if (QApplication::activeModalWidget() != window)
        m_deadline.stop();
}

void ModalAnswer::giveUp()
{
    m_poll.stop();
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        return;
    m_timedOut = true;
    window->close();
    // A window that refuses to close is hidden, which ends its exec() all the same.
    if (window->isVisible())
        window->hide();
}
