#pragma once
// Runs written as compact text for tables of cases: "a|b{b}|c" is three runs
// with b bold; braces list what differs from the default font (b i u s ^ _,
// a size in pt, a colour as ARGB, a font name); a line feed shows as "\n".

#include <cmath>
#include <cstdio>
#include <string>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Cell.h"

namespace corvanite::testing {

inline std::string DescribeFont(const TCellFontInfo& AFont) {
  const TCellFontInfo base = TCellFontInfo::Default();
  std::string flags;
  auto add = [&flags](const std::string& AFlag) { flags += (flags.empty() ? "" : ",") + AFlag; };
  if (AFont.Bold) add("b");
  if (AFont.Italic) add("i");
  if (AFont.Underline != usNone) add("u");
  if (AFont.Strikethrough) add("s");
  if (AFont.Script == spSuperscript) add("^");
  if (AFont.Script == spSubscript) add("_");
  char buffer[32];
  if (std::fabs(AFont.Size - base.Size) >= 0.01f) {
    std::snprintf(buffer, sizeof(buffer), "%gpt", static_cast<double>(AFont.Size));
    add(buffer);
  }
  if (!(AFont.Color == base.Color)) {
    std::snprintf(buffer, sizeof(buffer), "%08X", AFont.Color.ARGB);
    add(buffer);
  }
  if (AFont.Name != base.Name) add(U8(AFont.Name));
  return flags.empty() ? "" : "{" + flags + "}";
}

inline std::string DescribeRuns(const TRichTextRuns& ARuns) {
  std::string out;
  for (const auto& run : ARuns) {
    if (!out.empty()) out += "|";
    for (const char c : U8(run.Text)) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    out += DescribeFont(run.Font);
  }
  return out;
}

}  // namespace corvanite::testing
