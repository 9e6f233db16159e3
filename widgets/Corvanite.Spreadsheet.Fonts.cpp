// Spreadsheet control: the chrome fonts, the default cell font mirrored
// between the host and the workbook, the properties older host forms stored,
// and rescaling for another screen density.
#include <algorithm>
#include <cmath>
#include <string>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// $00BBGGRR to an opaque $AARRGGBB and back.
uint32_t HostColorToModel(uint32_t AColor) { return ColorRefToARGB(AColor, 0xFF); }
uint32_t ModelColorToHost(uint32_t AARGB) {
  return ((AARGB >> 16) & 0xFFu) | (AARGB & 0xFF00u) | ((AARGB & 0xFFu) << 16);
}

bool ReadNumber(std::u16string_view AText, double& AValue) {
  const std::string text = Utf16ToUtf8(TrimView(AText));
  if (text.empty()) return false;
  char* end = nullptr;
  AValue = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(AValue);
}

bool ReadBoolean(std::u16string_view AText, bool& AValue) {
  const std::u16string_view text = TrimView(AText);
  if (SameTextAscii(text, u"True") || text == u"1") {
    AValue = true;
    return true;
  }
  if (SameTextAscii(text, u"False") || text == u"0") {
    AValue = false;
    return true;
  }
  return false;
}

}  // namespace

void TCorvanite::ApplyChromeFonts() {
  if (FFormulaBar != nullptr) FFormulaBar->ApplyFont(FFormulaBarFont);
  if (FSheetTabs != nullptr) FSheetTabs->ApplyFont(&FSheetTabFont);
}

void TCorvanite::SetFormulaBarFont(const QFont& AValue) {
  FFormulaBarFont = AValue;
  if (!FLoadingProperties && !FDestroying && FFormulaBar != nullptr) FFormulaBar->ApplyFont(FFormulaBarFont);
}

void TCorvanite::SetSheetTabFont(const QFont& AValue) {
  FSheetTabFont = AValue;
  if (!FLoadingProperties && !FDestroying && FSheetTabs != nullptr) FSheetTabs->ApplyFont(&FSheetTabFont);
}

void TCorvanite::SetHostDefaultFont(const TCorvaniteHostFont& AValue) {
  FDefaultFont = AValue;
  DefaultFontChanged();
}

void TCorvanite::DefaultFontChanged() {
  if (FSyncingDefaultFont || FLoadingProperties || FDestroying) return;
  ApplyHostDefaultFont();
}

TCellFontInfo TCorvanite::GetDefaultFont() const { return CorvaniteWorkbookDefaultFont(FWorkbook.get()); }

void TCorvanite::SetDefaultFont(const TCellFontInfo& AFont) {
  ApplyDefaultFont(AFont);
  AssignCellFontToHost(AFont);
}

void TCorvanite::ApplyHostDefaultFont() {
  if (FSyncingDefaultFont) return;
  const TCellFontInfo current = GetDefaultFont();
  TCellFontInfo font = current;
  if (!FDefaultFont.Name.empty()) font.Name = FDefaultFont.Name;
  font.Size = static_cast<float>(std::clamp(FDefaultFont.Size, 1, 409));
  font.Bold = FDefaultFont.Bold;
  font.Italic = FDefaultFont.Italic;
  font.Strikethrough = FDefaultFont.StrikeOut;
  if (!FDefaultFont.Underline)
    font.Underline = usNone;
  else if (current.Underline == usNone)
    font.Underline = usSingle;
  font.Color = TColorRef::FromARGB(HostColorToModel(FDefaultFont.Color));
  const uint32_t currentRgb =
      ResolveColor(current.Color, FWorkbook != nullptr ? &FWorkbook->Theme() : nullptr) & 0xFFFFFFu;
  if (CorvaniteSameFontFace(font, current) && (font.Color.ARGB & 0xFFFFFFu) == currentRgb) return;
  ApplyDefaultFont(font);
}

void TCorvanite::ApplyDefaultFont(const TCellFontInfo& AFont) {
  if (!CorvaniteSetWorkbookDefaultFont(FWorkbook.get(), AFont) || FGridView == nullptr) return;
  FGridView->SyncViewSettings();
  FGridView->InvalidateAll();
}

void TCorvanite::AssignCellFontToHost(const TCellFontInfo& AFont) {
  const TScopedValue<bool> guard(FSyncingDefaultFont, true);
  if (!AFont.Name.empty()) FDefaultFont.Name = AFont.Name;
  if (AFont.Size > 0) FDefaultFont.Size = std::max(1, RoundToInt(AFont.Size));
  FDefaultFont.Bold = AFont.Bold;
  FDefaultFont.Italic = AFont.Italic;
  FDefaultFont.Underline = AFont.Underline != usNone;
  FDefaultFont.StrikeOut = AFont.Strikethrough;
  FDefaultFont.Color =
      ModelColorToHost(ResolveColor(AFont.Color, FWorkbook != nullptr ? &FWorkbook->Theme() : nullptr));
}

bool TCorvanite::ReadLegacyProperty(std::u16string_view AName, std::u16string_view AValue) {
  // Read while the host form loads: the font handlers wait for ApplyLoadedProperties.
  const TScopedValue<bool> loading(FLoadingProperties, true);
  double number = 0;
  bool flag = false;
  if (SameTextAscii(AName, u"UiFontName")) {
    FFormulaBarFont.setFamily(vclcanvas::ToQString(AValue));
    return true;
  }
  if (SameTextAscii(AName, u"UiFontSize")) {
    if (!ReadNumber(AValue, number)) return false;
    FFormulaBarFont.setPointSize(std::max(1, RoundToInt(number)));
    return true;
  }
  if (SameTextAscii(AName, u"DefaultFontName")) {
    FDefaultFont.Name = std::u16string(AValue);
    return true;
  }
  if (SameTextAscii(AName, u"DefaultFontSize")) {
    if (!ReadNumber(AValue, number)) return false;
    FDefaultFont.Size = std::max(1, RoundToInt(std::clamp(number, 1.0, 409.0)));
    return true;
  }
  if (SameTextAscii(AName, u"DefaultFontBold") || SameTextAscii(AName, u"DefaultFontItalic") ||
      SameTextAscii(AName, u"DefaultFontUnderline")) {
    if (!ReadBoolean(AValue, flag)) return false;
    if (SameTextAscii(AName, u"DefaultFontBold"))
      FDefaultFont.Bold = flag;
    else if (SameTextAscii(AName, u"DefaultFontItalic"))
      FDefaultFont.Italic = flag;
    else
      FDefaultFont.Underline = flag;
    return true;
  }
  if (SameTextAscii(AName, u"DefaultFontColor")) {
    if (!ReadNumber(AValue, number)) return false;
    FDefaultFont.Color = static_cast<uint32_t>(static_cast<int64_t>(number)) & 0xFFFFFFu;
    return true;
  }
  if (SameTextAscii(AName, u"ScrollableTopRow") || SameTextAscii(AName, u"ScrollableLeftCol")) {
    if (!ReadNumber(AValue, number)) return false;
    if (SameTextAscii(AName, u"ScrollableTopRow"))
      SetScrollableTopRow(RoundToInt(number));
    else
      SetScrollableLeftCol(RoundToInt(number));
    return true;
  }
  return false;
}

void TCorvanite::ApplyLoadedProperties() {
  std::u16string name;
  float size = 0;
  if (FAppearance != nullptr && FAppearance->TakeLegacyFormulaBarFont(name, size)) {
    if (!name.empty()) FFormulaBarFont.setFamily(vclcanvas::ToQString(name));
    if (size > 0) FFormulaBarFont.setPointSize(std::max(1, RoundToInt(size)));
  }
  ApplyHostDefaultFont();
  ApplyChromeFonts();
}

void TCorvanite::ChangeScale(int32_t AM, int32_t AD) {
  if (AM != AD && AM >= 1 && AD >= 1) {
    if (FFormulaBarHeight > 0) FFormulaBarHeight = MulDiv(FFormulaBarHeight, AM, AD);
    if (FFormulaBar != nullptr) FFormulaBar->SetTargetHeight(FFormulaBarHeight);
    // The chrome fonts are in points: their pixel heights follow the resolution by themselves.
  }
  if (FDestroying) return;
  ApplyChromeFonts();
  if (FGridView != nullptr) FGridView->RefreshLayout();
}

}  // namespace corvanite
