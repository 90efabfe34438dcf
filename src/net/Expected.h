#pragma once

#include <optional>
#include <utility>
#include <variant>

// The value of an operation that may fail, or its error. Asynchronous operations
// of the backend client return one instead of throwing.
template <typename T, typename E> class Expected
{
public:
    // A default error: a result not yet known (QCoro::waitFor needs one).
    Expected() : m_v(std::in_place_index<1>) {}
    Expected(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(m_v); }
    const T& value() const { return std::get<0>(m_v); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() { return std::get<1>(m_v); }
    const E& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, E> m_v;
};

template <typename E> class Expected<void, E>
{
public:
    Expected() = default;
    Expected(E error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    E& error() { return *m_error; }
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};
