#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace platform {

// An expected failure: a missing file, a bad record, a refused connection.
// `code` is the operating-system or library code where there is one, else 0.
struct Error
{
    int code = 0;
    QString message;
};

// A value or the reason there is none. Expected failures travel as values;
// exceptions stay for programming errors.
template <typename T> class Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T valueOr(T fallback) const { return ok() ? std::get<0>(m_state) : std::move(fallback); }

    const Error& error() const { return std::get<1>(m_state); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, Error> m_state;
};

// For operations that return nothing but can fail.
struct Ok
{
};
using Status = Result<Ok>;

inline Status success()
{
    return Ok{};
}

inline Error makeError(QString message, int code = 0)
{
    return Error{code, std::move(message)};
}

} // namespace platform
