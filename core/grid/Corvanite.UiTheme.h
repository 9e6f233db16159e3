#pragma once
// The user-interface theme: every colour, font and size with which the grid
// and the parts of the controls are drawn, with four complete presets. The
// theme holds values and reports changes through OnChanged; it draws and
// validates nothing. Colours are $00BBGGRR, the form IGridCanvas takes; font
// sizes are points, widths pixels.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

enum TCorvaniteUiThemePreset : uint8_t { utpExcelLight, utpExcelDark, utpCorvaniteBrand, utpExcelDarkGray };

// The published properties in their stored order: kind, name, and the value
// of each preset (ExcelLight, ExcelDark, CorvaniteBrand, ExcelDarkGray).
// Colours, SelectionOverlayAlpha and FillHandleSize have the ExcelLight value
// as their stored default; floats and strings are always stored.
#define CORVANITE_UI_THEME_PROPERTIES(X) \
  X(COLOR, SheetBackground, 0xFFFFFF, 0xFFFFFF, 0xF5F5F5, 0xFFFFFF) \
  X(COLOR, GridLine, 0xD0D0D0, 0xD4D4D4, 0xC8C8C8, 0xD0D0D0) \
  X(COLOR, FreezeLine, 0x808080, 0x808080, 0x989898, 0x808080) \
  X(COLOR, HeaderBackground, 0xF0F0F0, 0x222222, 0xE2E2E2, 0x666666) \
  X(COLOR, HeaderLine, 0xC0C0C0, 0x383838, 0xB4B4B4, 0x7A7A7A) \
  X(COLOR, HeaderText, 0x000000, 0xF5F5F5, 0x303030, 0xF5F5F5) \
  X(COLOR, HeaderSelectedBg, 0xD6D6D6, 0x484848, 0xD4D4D4, 0x7A7A7A) \
  X(COLOR, HeaderEntireSelectedBg, 0xC6DFC6, 0x505050, 0xD4CEC8, 0x5A7A5A) \
  X(COLOR, SelectionBorder, 0x595959, 0x467321, 0x686868, 0x467321) \
  X(COLOR, SelectionOverlay, 0x000000, 0x000000, 0x000000, 0x000000) \
  X(BYTE, SelectionOverlayAlpha, 40, 40, 36, 40) \
  X(SINGLE, SelectionBorderWidth, 2, 2, 2, 2) \
  X(COLOR, ActiveCellBorder, 0x595959, 0x467321, 0x686868, 0x467321) \
  X(SINGLE, ActiveCellBorderWidth, 2, 2, 2, 2) \
  X(COLOR, FillHandle, 0x2E4921, 0x2E4921, 0x787060, 0x2E4921) \
  X(INTEGER, FillHandleSize, 7, 7, 7, 7) \
  X(COLOR, FillHandleHalo, 0xFFFFFF, 0xFFFFFF, 0xF5F5F5, 0xFFFFFF) \
  X(COLOR, CommentMarker, 0x0000FF, 0x0000FF, 0x4040C0, 0x0000FF) \
  X(COLOR, DrawingSelection, 0xC65A00, 0xC65A00, 0x909070, 0xC65A00) \
  X(COLOR, DrawingHandleFace, 0xFFFFFF, 0xFFFFFF, 0xF5F5F5, 0xFFFFFF) \
  X(COLOR, OutlineLine, 0x777777, 0xA0A0A0, 0x909090, 0xA0A0A0) \
  X(COLOR, GroupButtonFace, 0xFFFFFF, 0xFFFFFF, 0xF0F0F0, 0xFFFFFF) \
  X(COLOR, GroupButtonBorder, 0x666666, 0x222222, 0x808080, 0x666666) \
  X(COLOR, TableHeaderText, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF) \
  X(COLOR, AutoFilterIdle, 0xF5F5F5, 0xF5F5F5, 0xECECEC, 0xF5F5F5) \
  X(COLOR, AutoFilterActive, 0xF2D5B5, 0xF2D5B5, 0xD8DCE0, 0xF2D5B5) \
  X(COLOR, AutoFilterBorder, 0x808080, 0x808080, 0xA0A0A0, 0x808080) \
  X(COLOR, AutoFilterGlyph, 0x222222, 0x222222, 0x404040, 0x222222) \
  X(COLOR, TabBarBackground, 0xF0F0F0, 0x1A1A1A, 0xDCDCDC, 0x444444) \
  X(COLOR, TabInactive, 0xE8E8E8, 0x1A1A1A, 0xD0D0D0, 0x444444) \
  X(COLOR, TabActive, 0xFFFFFF, 0xFFFFFF, 0xF5F5F5, 0xFFFFFF) \
  X(COLOR, TabAccent, 0x467321, 0x467321, 0x467321, 0x467321) \
  X(COLOR, TabText, 0x000000, 0xF0F0F0, 0x303030, 0xF0F0F0) \
  X(COLOR, TabTextMuted, 0x888888, 0xA0A0A0, 0x787878, 0xB0B0B0) \
  X(COLOR, TabScrollEnabled, 0x333333, 0xF0F0F0, 0x505050, 0xF0F0F0) \
  X(COLOR, TabScrollDisabled, 0xAAAAAA, 0x606060, 0xA8A8A8, 0x808080) \
  X(COLOR, ScrollBarTrack, 0xF0F0F0, 0x101010, 0xE4E4E4, 0x3A3A3A) \
  X(COLOR, ScrollBarThumb, 0xC1C1C1, 0x808080, 0xB8B8B8, 0x8A8A8A) \
  X(COLOR, ScrollBarThumbHot, 0xA8A8A8, 0x989898, 0xA0A0A0, 0xA0A0A0) \
  X(COLOR, ScrollBarThumbPressed, 0x787878, 0xB0B0B0, 0x808080, 0xB8B8B8) \
  X(COLOR, ScrollBarButton, 0xF0F0F0, 0x1A1A1A, 0xE2E2E2, 0x444444) \
  X(COLOR, ScrollBarArrow, 0x606060, 0xC8C8C8, 0x505050, 0xF0F0F0) \
  X(COLOR, FormulaBarBackground, 0xFFFFFF, 0x1A1A1A, 0xEAEAEA, 0x444444) \
  X(COLOR, FormulaBarText, 0x000000, 0xF0F0F0, 0x303030, 0xF0F0F0) \
  X(COLOR, FormulaBarEditBackground, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF) \
  X(COLOR, MiniBarBackground, 0xF0F0F0, 0x222222, 0xE4E4E4, 0x4A4A4A) \
  X(COLOR, MiniBarBorder, 0xA0A0A0, 0x484848, 0xA8A8A8, 0x606060) \
  X(COLOR, TipBackground, 0xE1FFFF, 0xE1FFFF, 0xE8ECF0, 0xE1FFFF) \
  X(COLOR, TipBorder, 0x808080, 0x808080, 0xA0A8B0, 0x808080) \
  X(COLOR, TipText, 0x000000, 0x000000, 0x303030, 0x000000) \
  X(COLOR, HostBackground, 0xFFFFFF, 0x1A1A1A, 0xF0F0F0, 0x444444) \
  X(COLOR, EditorBackground, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF) \
  X(COLOR, EditorText, 0x000000, 0x000000, 0x303030, 0x000000) \
  X(COLOR, EditorSelection, 0xFFD6B4, 0xFFD6B4, 0xE0D4C8, 0xFFD6B4) \
  X(COLOR, EditorFocusRing, 0xFFBF00, 0x467321, 0x909888, 0x467321) \
  X(COLOR, EditorCaret, 0x000000, 0x000000, 0x303030, 0x000000) \
  X(STRING, HeaderFontName, u"Segoe UI", u"Segoe UI", u"Segoe UI", u"Segoe UI") \
  X(SINGLE, HeaderFontSize, 9, 9, 9, 9) \
  X(STRING, CodeFontName, u"Consolas", u"Consolas", u"Consolas", u"Consolas") \
  X(SINGLE, CodeFontSize, 8, 8, 8, 8) \
  X(STRING, ChartFontName, u"Calibri", u"Calibri", u"Calibri", u"Calibri") \
  X(SINGLE, ChartTitleSize, 14, 14, 14, 14) \
  X(SINGLE, ChartLabelSize, 9, 9, 9, 9) \
  X(COLOR, ChartSeries1, 0xC47244, 0xC47244, 0x908070, 0xC47244) \
  X(COLOR, ChartSeries2, 0x317DED, 0x317DED, 0x808080, 0x317DED) \
  X(COLOR, ChartSeries3, 0xA5A5A5, 0xA5A5A5, 0xA0A0A0, 0xA5A5A5) \
  X(COLOR, ChartSeries4, 0x00C0FF, 0x00C0FF, 0x786860, 0x00C0FF) \
  X(COLOR, ChartSeries5, 0xD59B5B, 0xD59B5B, 0xA09890, 0xD59B5B) \
  X(COLOR, ChartSeries6, 0x47AD70, 0x47AD70, 0x787878, 0x47AD70) \
  X(COLOR, ChartAxis, 0xD9D9D9, 0xD9D9D9, 0x909090, 0xD9D9D9) \
  X(COLOR, ChartGrid, 0xD9D9D9, 0xD9D9D9, 0xD8D8D8, 0xD9D9D9) \
  X(COLOR, ChartLabel, 0x595959, 0x595959, 0x585858, 0x595959) \
  X(COLOR, ChartPlotBackground, 0xFFFFFF, 0xFFFFFF, 0xF5F5F5, 0xFFFFFF) \
  X(COLOR, ChartPlaceholderBg, 0xF2F2F2, 0xF2F2F2, 0xE8E8E8, 0xF2F2F2) \
  X(COLOR, ChartPlaceholderBorder, 0x808080, 0x808080, 0x989898, 0x808080) \
  X(COLOR, ChartSelectionOuter, 0xC65A00, 0xC65A00, 0x708090, 0xC65A00) \
  X(COLOR, ChartSelectionInner, 0xF0B070, 0xF0B070, 0xA0A8B0, 0xF0B070)

// The value types of the property kinds.
#define CORVANITE_UI_THEME_TYPE_COLOR uint32_t
#define CORVANITE_UI_THEME_TYPE_BYTE uint8_t
#define CORVANITE_UI_THEME_TYPE_SINGLE float
#define CORVANITE_UI_THEME_TYPE_INTEGER int32_t
#define CORVANITE_UI_THEME_TYPE_STRING std::u16string

class TCorvaniteUiTheme : public TObject {
 public:
  // Applies ExcelLight.
  explicit TCorvaniteUiTheme(TObject* AOwner = nullptr);
  // A theme is assigned, never copied (its handler belongs to its owner).
  TCorvaniteUiTheme(const TCorvaniteUiTheme&) = delete;
  TCorvaniteUiTheme& operator=(const TCorvaniteUiTheme&) = delete;

  [[nodiscard]] TObject* Owner() const noexcept { return FOwner; }
  TNotifyEvent OnChanged;

  [[nodiscard]] TCorvaniteUiThemePreset GetPreset() const noexcept { return FPreset; }
  // Applies the preset only when it differs from the stored one.
  void SetPreset(TCorvaniteUiThemePreset AValue);

#define CORVANITE_UI_THEME_ACCESSORS(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY)                         \
  [[nodiscard]] const CORVANITE_UI_THEME_TYPE_##KIND& Get##NAME() const noexcept { return F##NAME; } \
  void Set##NAME(const CORVANITE_UI_THEME_TYPE_##KIND& AValue) { Update(F##NAME, AValue); }
  CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_ACCESSORS)
#undef CORVANITE_UI_THEME_ACCESSORS

  // Writes every value of a preset (ExcelLight for unknown values) and sets
  // Preset, with one notification, whatever Preset held before.
  void ApplyPreset(TCorvaniteUiThemePreset APreset);
  void ApplyExcelLight() { ApplyPreset(utpExcelLight); }
  void ApplyExcelDark() { ApplyPreset(utpExcelDark); }
  void ApplyCorvaniteBrand() { ApplyPreset(utpCorvaniteBrand); }
  void ApplyExcelDarkGray() { ApplyPreset(utpExcelDarkGray); }

  // Changes between the two notify once, at the outermost EndUpdate; an
  // EndUpdate without a BeginUpdate notifies at once.
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();

  // Series colour by the truncating remainder of AIndex by 6: 0 to 4 give
  // ChartSeries1 to 5, 5 and every negative remainder ChartSeries6.
  [[nodiscard]] uint32_t ChartSeriesColor(int32_t AIndex) const noexcept;

  // Copies Preset (the field only) and every value into ADest, with one
  // notification of ADest; neither the owner, OnChanged nor the legacy font.
  void AssignTo(TCorvaniteUiTheme& ADest) const;
  void Assign(const TCorvaniteUiTheme& ASource) { ASource.AssignTo(*this); }

  // The legacy formula-bar font read from an older stored form: true once
  // after one was read, with its name and size as they stand.
  [[nodiscard]] bool TakeLegacyFormulaBarFont(std::u16string& AName, float& ASize);

  // The stored form: name and value text of every property to store, in
  // stored order (Preset first), values equal to their default left out.
  [[nodiscard]] std::vector<std::pair<std::u16string, std::u16string>> StoredValues() const;
  // Reads one stored value through its setter (legacy names included); false
  // for a name that is not known or a value that does not read.
  bool ReadStoredValue(std::u16string_view AName, std::u16string_view AValue);
  // The stored form as lines "Name=Value", and back, with one notification.
  [[nodiscard]] std::u16string SaveToText() const;
  void LoadFromText(std::u16string_view AText);

 private:
  template <typename T>
  void Update(T& AField, const T& AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Changed();
  }
  void Changed();
  void ApplyPresetValues(TCorvaniteUiThemePreset APreset);

  TObject* FOwner;
  int32_t FUpdateCount = 0;
  TCorvaniteUiThemePreset FPreset = utpExcelLight;
#define CORVANITE_UI_THEME_FIELD(KIND, NAME, LIGHT, DARK, BRAND, DARKGRAY) CORVANITE_UI_THEME_TYPE_##KIND F##NAME{};
  CORVANITE_UI_THEME_PROPERTIES(CORVANITE_UI_THEME_FIELD)
#undef CORVANITE_UI_THEME_FIELD
  std::u16string FLegacyFormulaBarFontName;
  float FLegacyFormulaBarFontSize = 0;
  bool FHasLegacyFormulaBarFont = false;
};

// A $00BBGGRR colour as $AARRGGBB with the given alpha.
[[nodiscard]] constexpr uint32_t ColorRefToARGB(uint32_t AColor, uint8_t AAlpha) noexcept {
  return (static_cast<uint32_t>(AAlpha) << 24) | ((AColor & 0xFFu) << 16) | (AColor & 0xFF00u) |
         ((AColor >> 16) & 0xFFu);
}

// The process-wide default theme (ExcelLight), made on first use from the
// user-interface thread.
[[nodiscard]] TCorvaniteUiTheme& CorvaniteDefaultUiTheme();
// The calling thread's active theme, else the default one.
[[nodiscard]] TCorvaniteUiTheme& ActiveUiTheme();
// Sets (none clears) the calling thread's active theme; referenced, not owned.
void SetActiveUiTheme(TCorvaniteUiTheme* ATheme) noexcept;

}  // namespace corvanite
