/*
 * Carries a result or a failure back to the caller, who tests it before reading value() or
 * error(); a failure is returned wrapped in Unexpected.
 */
#pragma once
// A small stand-in for C++23's std::expected: a value or an error, never both.
#include <cassert>
#include <utility>
#include <variant>

namespace platform {

template <typename E>
struct Unexpected {
    E error;
};
// Lets callers write Unexpected{error} without naming E.
template <typename E>
Unexpected(E) -> Unexpected<E>;

template <typename T, typename E>
class [[nodiscard]] Expected {
public:
    // Chosen by index, not type, so T and E may be the same type.
    Expected(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected<E> error) : m_state(std::in_place_index<1>, std::move(error.error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        // With NDEBUG the assert is gone and std::get throws std::bad_variant_access instead.
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    // Moving the value out leaves has_value() true.
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const {
        assert(!has_value());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, E> m_state;
};

}  // namespace platform
