// Errors are values: a Result holds either a value or an error (a text by
// default). Nothing in the program throws.
#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel {

// Wrapping the error lets Result's constructors tell an error from a value even when T and E are
// the same type, such as two strings.
template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

inline Err<std::string> err(const char* text) { return Err<std::string>{text}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    // Implicit, so a function returning Result<T> can return a plain T. Index 0 holds the value
    // and index 1 the error, which keeps them apart when T and E coincide.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Takes any Err whose payload can build E, such as Err<const char*> into a std::string error.
    // Other Err types drop out of overload resolution instead of failing to compile inside.
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Err<F> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return check_value(), std::get<0>(v_); }
    const T& value() const& { return check_value(), std::get<0>(v_); }
    // The rvalue overloads move the value out, so std::move(r).value() leaves r holding a
    // moved-from T.
    T&& value() && { return check_value(), std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return check_error(), std::get<1>(v_); }
    const E& error() const& { return check_error(), std::get<1>(v_); }
    E&& error() && { return check_error(), std::get<1>(std::move(v_)); }

private:
    // Reading the wrong side is a bug in the caller, never a result of input.
    void check_value() const {
        if (!ok()) std::abort();
    }
    void check_error() const {
        if (ok()) std::abort();
    }
    std::variant<T, E> v_;
};

// Keeps a flag in place of a variant because there is no value to hold; a default-constructed
// Result<void> is success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Err<F> e) : failed_(true), e_(std::move(e.error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    E& error() & { return check_error(), e_; }
    const E& error() const& { return check_error(), e_; }
    E&& error() && { return check_error(), std::move(e_); }

private:
    void check_error() const {
        if (!failed_) std::abort();
    }
    bool failed_ = false;
    E e_{};
};

// Success of a Result<void>.
inline Result<void> success() { return {}; }

}  // namespace ostrel
