// support::Expected and support::Unexpected: std::expected where the
// standard library offers it, otherwise a small stand-in with the same
// interface for the parts this project uses.
//
// The stand-in exists for the fuzzing build: libFuzzer comes with clang 14,
// whose language support does not unlock libstdc++'s <expected>. GCC builds
// always use the standard type.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)

#include <expected>

namespace support {
template <class T, class E>
using Expected = std::expected<T, E>;
template <class E>
using Unexpected = std::unexpected<E>;
}  // namespace support

#else

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace support {

// Marks a value as an error, so that Expected can tell it from a T even when T and E are the same
// type.
template <class E>
class Unexpected {
 public:
  constexpr explicit Unexpected(E error) : error_(std::move(error)) {}
  constexpr const E& error() const& { return error_; }
  constexpr E& error() & { return error_; }
  // Chosen for std::move(unexpected).error(), which lets Expected move the error out instead of
  // copying it.
  constexpr E&& error() && { return std::move(error_); }

 private:
  E error_;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

namespace detail {
// Matches the bare type only, so a caller strips const and references first: const Unexpected<E>&
// would count as false.
template <class T>
struct IsUnexpected : std::false_type {};
template <class E>
struct IsUnexpected<Unexpected<E> > : std::true_type {};
}  // namespace detail

// Holds a T at index 0 or an E at index 1 of one variant. The index picks the side, not the type,
// so Expected<std::string, std::string> stays unambiguous.
template <class T, class E>
class [[nodiscard]] Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected() requires std::is_default_constructible_v<T> : storage_(std::in_place_index<0>) {}

  // Lets a function return a plain T. The exclusions keep this greedy template from taking an
  // Unexpected when T could be built from one, or a non-const Expected that should be copied.
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> &&
           !detail::IsUnexpected<std::remove_cvref_t<U> >::value &&
           !std::is_same_v<std::remove_cvref_t<U>, Expected>) Expected(U&& value)
      : storage_(std::in_place_index<0>, std::forward<U>(value)) {}

  // G may differ from E as long as E can be built from it: Unexpected("text") carries a const
  // char* into an E of std::string.
  template <class G>
  Expected(const Unexpected<G>& unexpected)
      : storage_(std::in_place_index<1>, unexpected.error()) {}
  template <class G>
  Expected(Unexpected<G>&& unexpected)
      : storage_(std::in_place_index<1>, std::move(unexpected).error()) {}

  bool has_value() const { return storage_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Call only when has_value(): on an error std::get_if<0> gives null, and nothing here checks for
  // it. value() is the checked way in.
  T& operator*() & { return *std::get_if<0>(&storage_); }
  const T& operator*() const& { return *std::get_if<0>(&storage_); }
  T&& operator*() && { return std::move(*std::get_if<0>(&storage_)); }
  T* operator->() { return std::get_if<0>(&storage_); }
  const T* operator->() const { return std::get_if<0>(&storage_); }

  T& value() & { return Checked(); }
  const T& value() const& { return const_cast<Expected*>(this)->Checked(); }
  T&& value() && { return std::move(Checked()); }

  // Call only when !has_value(); the same null pointer rule applies to index 1.
  E& error() & { return *std::get_if<1>(&storage_); }
  const E& error() const& { return *std::get_if<1>(&storage_); }
  E&& error() && { return std::move(*std::get_if<1>(&storage_)); }

  // Copies the held value, while the rvalue overload below moves it out. The fallback is converted
  // to T only on an error.
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  T& Checked() {
    if (!has_value()) std::abort();  // the standard type would throw here
    return *std::get_if<0>(&storage_);
  }

  std::variant<T, E> storage_;
};

// A variant cannot hold void, so only the error is stored: an empty error_ means success, and so
// does a default-constructed object.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
  Expected(const Unexpected<G>& unexpected) : error_(unexpected.error()) {}
  template <class G>
  Expected(Unexpected<G>&& unexpected) : error_(std::move(unexpected).error()) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void operator*() const {}
  void value() const {
    if (!has_value()) std::abort();
  }

  // Call only when !has_value(), since an empty optional has no error to refer to.
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace support

#endif
