// What an operation that can fail gives back: the value it made, or the problem that stopped
// it (by default one line of words for the user). Shaped as std::expected, which not every
// compiler and library pair in use accepts yet, so that it can give way to it unchanged.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace talmiro {

// The failure side, as `return Unexpected{"cannot read " + name};`.
template <class E>
struct Unexpected {
    E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G>
    requires std::constructible_from<E, G&&> Result(Unexpected<G> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // The value; asking for it from a failure is a fault of the caller (it throws).
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// An operation that makes nothing: done (`return {};`), or the problem.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class G>
    requires std::constructible_from<E, G&&> Result(Unexpected<G> failure)
        : error_(std::in_place, std::move(failure.error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }

    const E& error() const { return *error_; }

private:
    std::optional<E> error_;
};

}  // namespace talmiro
