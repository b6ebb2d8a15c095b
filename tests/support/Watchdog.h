#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the program when one case runs past the limit: a reader that never
// returns leaves no assertion a chance to fail.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit) : m_limit(limit), m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void arm(const std::string& what)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_what = what;
            m_deadline = std::chrono::steady_clock::now() + m_limit;
            m_armed = true;
        }
        m_wake.notify_one();
    }

    void disarm()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_quit) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() >= m_deadline) {
                std::printf("\nFAILED: %s did not end within %lld s\n", m_what.c_str(),
                            static_cast<long long>(m_limit.count()));
                std::fflush(stdout);
                std::_Exit(1);
            }
            m_wake.wait_until(lock, m_deadline);
        }
    }

    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_what;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_quit = false;
    std::thread m_thread;
};
