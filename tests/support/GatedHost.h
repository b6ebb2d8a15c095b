#pragma once

#include "tests/support/TestHost.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>

// Audio facts read through the system, each read held at a gate until the
// test opens it, so that a job or a check surely still runs while the test
// acts.
class GatedHost : public TestHost
{
public:
    AudioFileInfo audioFileInfo(const QString& path) const override
    {
        ++started;
        m_gate.acquire();
        m_gate.release();
        const AudioFileInfo info = TestHost::audioFileInfo(path);
        ++finished;
        return info;
    }
    void openGate() const
    {
        if (m_gate.available() == 0)
            m_gate.release();
    }
    void closeGate() const { m_gate.tryAcquire(); }
    // Whether `count` reads have begun within 10 seconds.
    bool waitUntilStarted(int count) const
    {
        for (int waited = 0; started < count; waited += 5) {
            if (waited > 10000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    mutable std::atomic<int> started{0};
    mutable std::atomic<int> finished{0};

private:
    mutable QSemaphore m_gate{0};
};
