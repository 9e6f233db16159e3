#pragma once
// Number-format codes: the built-in format table.

#include <cstdint>
#include <string>

namespace corvanite {

// The code of a built-in number-format id; "General" for ids not in the table.
[[nodiscard]] std::u16string BuiltInExcelNumberFormat(int32_t AId);

}  // namespace corvanite
