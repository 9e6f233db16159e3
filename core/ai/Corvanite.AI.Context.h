#pragma once
// The workbook as plain text for the model: the context packet put in front
// of every request, a bounded dump of a range of the active sheet, and the
// agent's fixed system prompt. Every line ends in CR LF. They read the
// workbook, so they run on the user-interface thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanite {

class ICorvaniteAIHost;

[[nodiscard]] std::u16string CorvaniteAIBuildContextPacket(ICorvaniteAIHost* AHost);
// The cells of the range on the active sheet, at most AMaxRows by AMaxCols,
// one line per row ("A1=… | B1=…"), then "(truncated)" when the range is larger.
[[nodiscard]] std::u16string CorvaniteAIDescribeRange(ICorvaniteAIHost* AHost, std::u16string_view ARangeA1,
                                                      int32_t AMaxRows, int32_t AMaxCols);
// 26 lines joined by CR LF, without a final break.
[[nodiscard]] std::u16string CorvaniteAISystemPrompt();

}  // namespace corvanite
