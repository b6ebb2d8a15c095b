#pragma once

#include <QString>
#include <optional>
#include <utility>

// Notice styles understood by Host::ShowNotice.
enum NoticeStyle : int
{
    NoticePlain = 0,    // OK button, no icon
    NoticeWarning = 48, // OK button with the warning icon
};

// A notice for the user, as Host::ShowNotice takes it: what the core returns
// when something went wrong, for the window or the console to show.
struct Notice
{
    QString text;
    int style = NoticeWarning;
    QString title;

    bool operator==(const Notice& other) const
    {
        return text == other.text && style == other.style && title == other.title;
    }
};

// What an operation that may refuse yields: its value, or the notice saying
// why there is none. A result dropped unread does not compile.
template <class T> class [[nodiscard]] Noticed
{
public:
    Noticed(T value) : m_value(std::move(value)) {}
    Noticed(Notice notice) : m_notice(std::move(notice)) {}

    explicit operator bool() const { return m_value.has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    const T* operator->() const { return &*m_value; }

    // Empty on success.
    const Notice& notice() const { return m_notice; }

private:
    std::optional<T> m_value;
    Notice m_notice;
};

// An operation that yields nothing but success or a notice.
template <> class [[nodiscard]] Noticed<void>
{
public:
    Noticed() = default;
    Noticed(Notice notice) : m_failed(true), m_notice(std::move(notice)) {}

    explicit operator bool() const { return !m_failed; }
    const Notice& notice() const { return m_notice; }

private:
    bool m_failed = false;
    Notice m_notice;
};
