/*
 * Converts an exception's message to UTF-8 at construction.
 */
#include "Corvanite.Base.Exception.h"

#include "Corvanite.Base.Text.h"

namespace corvanite {

// Both forms are stored, so what() converts nothing.
Exception::Exception(const std::u16string& AMessage)
    : std::runtime_error(Utf16ToUtf8(AMessage)), FMessage(AMessage) {}

}  // namespace corvanite
