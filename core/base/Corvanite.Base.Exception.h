#pragma once
// The general exception class of the system. Messages are UTF-16 texts;
// what() gives their UTF-8 form.

#include <stdexcept>
#include <string>

namespace corvanite {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::u16string& AMessage);
  [[nodiscard]] const std::u16string& Message() const noexcept { return FMessage; }

 private:
  std::u16string FMessage;
};

// An index outside a list's items, raised by the few indexed accessors that
// do not ignore bad indexes.
class EArgumentOutOfRange : public Exception {
 public:
  EArgumentOutOfRange() : Exception(u"Argument out of range") {}
};

}  // namespace corvanite
