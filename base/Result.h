// Failure values that travel from the platform layer to its callers.
#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace tl {

// One failure: the system's error code and a message for people that names the path
// involved. The platform layer fills the message once, where the failure leaves services/.
struct Error {
    std::error_code code;
    std::u16string message;
};

// Success or an Error, for operations that give nothing back.
class Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

// A value or an Error.
template <class T> class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_value); }
    const T& value() const { return std::get<0>(m_value); }
    const Error& error() const { return std::get<1>(m_value); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_value;
};

} // namespace tl
