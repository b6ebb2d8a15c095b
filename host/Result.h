#pragma once

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

// Why an operation failed: a kind the code may branch on, and a sentence for
// the user. No caller decides by the words.
struct Failure
{
    enum Kind
    {
        Other,
        Exists,    // the target is already there
        NotFound,  // what was named is not there
        NoSpace,   // the drive is full, or would be
        Refused,   // the input is not taken (unsafe, damaged, of a kind not read)
        Cancelled, // the user stopped it
        Missing,   // a program or library it needs is not installed
    };

    QString reason;
    Kind kind = Other;
};

struct Notice;

// The one way a fallible operation reports: either its value, or why there is
// none. What a failure carries depends on who reads it: the host's operations
// give a Failure (a reason for the caller to word), the core's give a Notice
// for the user (see host/Notice.h). A result dropped unread does not compile.
// Tests as a bool (true on success); value(), * and -> are only for a success.
template <class T, class Why = Failure> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Why why) : m_why(std::move(why)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

    // Default-made on success.
    const Why& why() const { return m_why; }
    const QString& reason() const
    {
        static_assert(std::is_same_v<Why, Failure>, "only a Failure has a reason");
        return m_why.reason;
    }
    const Why& notice() const
    {
        static_assert(std::is_same_v<Why, Notice>, "only a Notice is a notice");
        return m_why;
    }

private:
    std::optional<T> m_value;
    Why m_why{};
};

// An operation that yields nothing but success or why it failed.
template <class Why> class [[nodiscard]] Result<void, Why>
{
public:
    Result() = default;
    Result(Why why) : m_failed(true), m_why(std::move(why)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    const Why& why() const { return m_why; }
    const QString& reason() const
    {
        static_assert(std::is_same_v<Why, Failure>, "only a Failure has a reason");
        return m_why.reason;
    }
    const Why& notice() const
    {
        static_assert(std::is_same_v<Why, Notice>, "only a Notice is a notice");
        return m_why;
    }

private:
    bool m_failed = false;
    Why m_why{};
};
