#pragma once
// Source code that rebuilds the active sheet of a host (or a range of it)
// through the authoring API: the primary target (Pascal blocks) and the
// second target (C++ against Corvanite.SheetAPI.h). Both only read the
// workbook; every line of the result, the last included, ends in CR LF.
// A refusal begins "Error:".

#include <cstdint>
#include <string>

namespace corvanite {

class ICorvaniteAIHost;

[[nodiscard]] std::u16string CorvaniteAIExportSheetDelphi(ICorvaniteAIHost* AHost, const std::u16string& ARange,
                                                          const std::u16string& AProcName, int32_t AMaxCells);
[[nodiscard]] std::u16string CorvaniteAIExportSheetCppBuilder(ICorvaniteAIHost* AHost, const std::u16string& ARange,
                                                              const std::u16string& AProcName, int32_t AMaxCells);

}  // namespace corvanite
