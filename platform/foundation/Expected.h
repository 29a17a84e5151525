#pragma once
// The one failure type of the code base: an operation that can fail returns Expected<T>, which
// holds either its value or an Error (a kind to branch on and a message to show or log).
// Expected<void> carries only the error.
//
//   platform::Expected<Image> loadImage(const std::filesystem::path& file);
//   auto image = loadImage(file);
//   if (!image) return show(image.error().message);
//   use(*image);
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    enum class Kind {
        Failed,       // any other failure
        NotFound,     // a file, record or resource that is not there
        Invalid,      // input that is not of the expected form
        Unsupported,  // a form or feature that is not handled
        TooLarge,     // input over a size limit
        Io,           // reading or writing failed
        DiskFull,     // no space left on the device
        Permission,   // the operating system refused access
        Corrupt,      // stored data that cannot be read back
        Network,      // a connection or transfer failed
        Timeout,      // an operation ran out of time
        Cancelled,    // the operation was stopped
        Unavailable,  // a service or store that is not there (yet)
    };

    Kind kind = Kind::Failed;
    std::string message;

    Error() = default;
    Error(Kind k, std::string m) : kind(k), message(std::move(m)) {}
    explicit Error(std::string m) : message(std::move(m)) {}

    bool operator==(const Error&) const = default;
};

// The value-less result of Expected: `return platform::unexpected(Error::Kind::Io, "...")`.
struct Unexpected {
    Error error;
};

inline Unexpected unexpected(Error error) {
    return Unexpected{std::move(error)};
}
inline Unexpected unexpected(Error::Kind kind, std::string message) {
    return Unexpected{Error(kind, std::move(message))};
}

template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected u) : state_(std::in_place_index<1>, std::move(u.error)) {}
    Expected(Error e) : state_(std::in_place_index<1>, std::move(e)) {}

    bool hasValue() const { return state_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // By value, so that `for (auto& x : make().value())` holds no reference into a temporary.
    T value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T valueOr(U&& fallback) const& {
        return hasValue() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    // The error; only when there is no value.
    const Error& error() const { return std::get<1>(state_); }

    // Equal to a value when it holds an equal value (as std::expected compares).
    template <typename U>
    friend bool operator==(const Expected& e, const U& v) requires(!std::is_same_v<U, Expected>) {
        return e.hasValue() && e.value() == v;
    }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Unexpected u) : error_(std::move(u.error)) {}
    Expected(Error e) : error_(std::move(e)) {}

    bool hasValue() const { return !error_; }
    explicit operator bool() const { return hasValue(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

}  // namespace platform
