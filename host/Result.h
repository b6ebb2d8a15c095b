#pragma once

#include <QString>
#include <optional>
#include <utility>

// Why a host operation failed, as a sentence a notice can show.
struct Failure
{
    QString reason;
};

// The one way a fallible host operation reports: either its value, or a
// Failure with the reason. A result dropped unread does not compile. Tests as a bool (true on
// success); value(), * and
// -> are only for a success.
template <class T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_reason(std::move(failure.reason)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

    // Empty on success.
    const QString& reason() const { return m_reason; }

private:
    std::optional<T> m_value;
    QString m_reason;
};

// An operation that yields nothing but success or a reason.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_failed(true), m_reason(std::move(failure.reason)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    // Empty on success.
    const QString& reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};
