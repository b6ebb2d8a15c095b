#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class QWidget;

// Answers the next modal window from inside the event loop its exec() runs:
// arm one, then press what opens the window. The answer must close the window.
// Should no modal window appear, or one still be open after `patience`,
// whatever is modal is closed so that no test can hang; timedOut() tells.
class ModalAnswer : public QObject
{
public:
    using Answer = std::function<void(QWidget& window)>;

    explicit ModalAnswer(Answer answer,
                         std::chrono::milliseconds patience = std::chrono::seconds(10));

    bool answered() const { return m_answered; }
    bool timedOut() const { return m_timedOut; }

private:
    void poll();
    void giveUp();

    Answer m_answer;
    QTimer m_poll;
    QTimer m_deadline;
    bool m_answered = false;
    bool m_timedOut = false;
};
