#pragma once
// The small markdown dialect of chat texts: bullet and heading lines, and
// bold, italic and code spans within a line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// mdsBullet belongs to the enumeration, but the parser never produces it.
enum TCorvaniteMDStyle : uint8_t { mdsNormal, mdsBold, mdsItalic, mdsCode, mdsHeading, mdsBullet };

struct TCorvaniteMDRun {
  std::u16string Text;  // never empty when the parser produced it
  TCorvaniteMDStyle Style = mdsNormal;
};

struct TCorvaniteMDLine {
  std::vector<TCorvaniteMDRun> Runs;  // empty for an empty line
  bool IsBullet = false;
  bool IsHeading = false;
};

// The lines of a text, each followed by an empty line (a text of two lines
// gives four; an empty text none). CR LF, LF and a lone CR all break lines; a
// break at the very end opens no further line.
[[nodiscard]] std::vector<TCorvaniteMDLine> CorvaniteAIParseMarkdown(std::u16string_view AText);

}  // namespace corvanite
