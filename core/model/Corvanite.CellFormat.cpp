#include "Corvanite.CellFormat.h"

namespace corvanite {

TCellFillInfo TCellFillInfo::Solid(const TColorRef& AColor) {
  TCellFillInfo f;
  f.PatternType = 1;
  f.ForegroundColor = AColor;
  return f;
}

TCellFillInfo TCellFillInfo::Gradient(const TColorRef& AFirst, const TColorRef& ASecond, int32_t AAngle) {
  TCellFillInfo f;
  f.PatternType = -1;
  f.ForegroundColor = AFirst;
  f.BackgroundColor = ASecond;
  f.GradientAngle = AAngle;
  return f;
}

bool TCellFormat::Equals(const TCellFormat& AOther) const noexcept {
  return Font.Name == AOther.Font.Name && Font.Size == AOther.Font.Size && Font.Bold == AOther.Font.Bold &&
         Font.Italic == AOther.Font.Italic && NumberFormat == AOther.NumberFormat;
}

bool TextHasStrongRtl(std::u16string_view AText) noexcept {
  for (const char16_t c : AText)
    if (IsStrongRtlChar(c)) return true;
  return false;
}

TReadingOrder ResolveReadingOrder(std::u16string_view AText, TReadingOrder AOrder) noexcept {
  if (AOrder == roLTR || AOrder == roRTL) return AOrder;
  for (const char16_t c : AText) {
    if (c <= u' ') continue;
    if (IsStrongRtlChar(c)) return roRTL;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        (c >= 0x00C0 && c <= 0x024F))
      return roLTR;
  }
  return roLTR;
}

}  // namespace corvanite
