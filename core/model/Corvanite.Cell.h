#pragma once
// The record stored for one cell, with its rich-text runs and sparkline.

#include <cstdint>
#include <vector>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Types.h"

namespace corvanite {

struct TRichTextRun {
  std::u16string Text;
  TCellFontInfo Font;
  friend bool operator==(const TRichTextRun&, const TRichTextRun&) = default;
};

using TRichTextRuns = std::vector<TRichTextRun>;

enum TSparklineKind : uint8_t { spkNone, spkBar, spkColumn, spkLine, spkWinLoss };

struct TSparklineData {
  TSparklineKind Kind = spkNone;
  double Value = 0;
  double MaxVal = 0;
  uint32_t Color = 0;
  std::vector<double> Values;
  friend bool operator==(const TSparklineData&, const TSparklineData&) = default;
};

struct TCell {
  TCellValue Value;
  int32_t StyleIndex = 0;
  TCellFormat FormatOverride;
  bool HasFormatOverride = false;
  TRichTextRuns RichText;
  TCellValue CachedValue;
  bool HasCachedValue = false;
  TSparklineData Sparkline;

  [[nodiscard]] static TCell CreateEmpty() { return TCell{}; }
  // Value, format override flag, style index, cached result and sparkline
  // only: rich-text runs alone do not make a cell non-empty.
  [[nodiscard]] bool IsEmpty() const noexcept {
    return Value.IsEmpty() && !HasFormatOverride && StyleIndex == 0 && !HasCachedValue &&
           Sparkline.Kind == spkNone;
  }
  // Stores a formula result; a formula value becomes a text holding the formula.
  void SetCachedResult(const TCellValue& AValue);
  // Forgets the result and the sparkline.
  void ClearCachedResult();
};

}  // namespace corvanite
