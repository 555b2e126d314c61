// Error values and the result type shared by every module.
//
// Failures travel as values: a function that can fail returns Result<T>
// (or Status when there is no value), and only the two program entry
// points print an error and choose the exit status.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "support/expected.h"

namespace support {

// Identities that callers must recognise after any amount of wrapping.
enum class ErrorId {
  kNone,
  kInputClosed,         // the reader's input ended before the story did
  kPlaythroughStopped,  // the reader asked to stop
  kInterrupted,         // a signal asked the program to stop
  kUnexpectedColon,     // the parser met a ':' where the grammar wanted something else
  kHelpRequested,       // a flag asked for the usage text instead of a run
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorId id = ErrorId::kNone)
      : message_(std::move(message)), id_(id) {}

  const std::string& message() const { return message_; }
  ErrorId id() const { return id_; }
  bool Is(ErrorId id) const { return id_ != ErrorId::kNone && id_ == id; }

  // "context: inner", keeping the identity of the inner error.
  Error Wrap(std::string_view context) const {
    std::string text(context);
    text += ": ";
    text += message_;
    return Error(std::move(text), id_);
  }

 private:
  std::string message_;
  ErrorId id_ = ErrorId::kNone;
};

// Result<T> is Expected<T, Error> whose value a caller cannot drop without
// a warning (an error the build turns into a failure): the attribute on
// Error does not carry over to the standard type that holds it.
template <class T>
class [[nodiscard]] Result : public Expected<T, Error> {
 public:
  using Base = Expected<T, Error>;
  using Base::Base;
  Result() = default;
  Result(const Base& base) : Base(base) {}
  Result(Base&& base) : Base(std::move(base)) {}
};
using Status = Result<void>;

inline Unexpected<Error> Fail(std::string message, ErrorId id = ErrorId::kNone) {
  return Unexpected<Error>(Error(std::move(message), id));
}
inline Unexpected<Error> Fail(Error error) { return Unexpected<Error>(std::move(error)); }

// Returns the wrapped error of a failed result: Fail(WrapError(r, "decode step")).
template <class T>
Unexpected<Error> WrapFailure(const Result<T>& result, std::string_view context) {
  return Unexpected<Error>(result.error().Wrap(context));
}

}  // namespace support
