// The user-interface theme: presets, change notification, assignment, the
// series colours and the stored form.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Corvanite.UiTheme.h"

namespace corvanite {
namespace {

struct TCountedTheme {
  TCorvaniteUiTheme Theme;
  int Changes = 0;
  TCountedTheme() {
    Theme.OnChanged = [this](TObject* ASender) {
      EXPECT_EQ(ASender, &Theme);
      ++Changes;
    };
  }
};

TEST(UiTheme, NewThemeHoldsTheExcelLightPreset) {
  const TCorvaniteUiTheme theme;
  EXPECT_EQ(theme.GetPreset(), utpExcelLight);
  EXPECT_EQ(theme.GetSheetBackground(), 0xFFFFFFu);
  EXPECT_EQ(theme.GetGridLine(), 0xD0D0D0u);
  EXPECT_EQ(theme.GetHeaderEntireSelectedBg(), 0xC6DFC6u);
  EXPECT_EQ(theme.GetSelectionOverlayAlpha(), 40);
  EXPECT_FLOAT_EQ(theme.GetActiveCellBorderWidth(), 2);
  EXPECT_EQ(theme.GetFillHandleSize(), 7);
  EXPECT_EQ(theme.GetHeaderFontName(), u"Segoe UI");
  EXPECT_FLOAT_EQ(theme.GetCodeFontSize(), 8);
  EXPECT_EQ(theme.GetChartSeries2(), 0x317DEDu);  // RGB ED7D31 in $00BBGGRR
  EXPECT_EQ(theme.GetChartSelectionInner(), 0xF0B070u);
}

TEST(UiTheme, PresetsDifferWhereTheTableSays) {
  TCorvaniteUiTheme theme;
  theme.ApplyPreset(utpExcelDark);
  // Dark chrome, but the cell area and the editors stay white with black text.
  EXPECT_EQ(theme.GetHeaderBackground(), 0x222222u);
  EXPECT_EQ(theme.GetTabBarBackground(), 0x1A1A1Au);
  EXPECT_EQ(theme.GetFormulaBarBackground(), 0x1A1A1Au);
  EXPECT_EQ(theme.GetSheetBackground(), 0xFFFFFFu);
  EXPECT_EQ(theme.GetFormulaBarEditBackground(), 0xFFFFFFu);
  EXPECT_EQ(theme.GetEditorBackground(), 0xFFFFFFu);
  EXPECT_EQ(theme.GetEditorText(), 0x000000u);
  theme.ApplyCorvaniteBrand();
  EXPECT_EQ(theme.GetPreset(), utpCorvaniteBrand);
  EXPECT_EQ(theme.GetSelectionOverlayAlpha(), 36);
  EXPECT_EQ(theme.GetFillHandle(), 0x787060u);
  theme.ApplyExcelDarkGray();
  EXPECT_EQ(theme.GetHeaderEntireSelectedBg(), 0x5A7A5Au);
  EXPECT_EQ(theme.GetScrollBarArrow(), 0xF0F0F0u);
  // Any other value applies ExcelLight.
  theme.ApplyPreset(static_cast<TCorvaniteUiThemePreset>(9));
  EXPECT_EQ(theme.GetPreset(), utpExcelLight);
  EXPECT_EQ(theme.GetHeaderBackground(), 0xF0F0F0u);
}

TEST(UiTheme, ChangesNotifyOncePerUpdate) {
  TCountedTheme t;
  t.Theme.SetGridLine(0xD0D0D0);
  t.Theme.SetHeaderFontName(u"Segoe UI");
  t.Theme.SetHeaderFontSize(9);
  EXPECT_EQ(t.Changes, 0) << "same values";
  t.Theme.SetGridLine(0x123456);
  t.Theme.SetHeaderFontName(u"segoe ui");  // case matters
  EXPECT_EQ(t.Changes, 2);
  EXPECT_EQ(t.Theme.GetPreset(), utpExcelLight) << "a single property never changes the preset";

  t.Changes = 0;
  t.Theme.BeginUpdate();
  t.Theme.BeginUpdate();
  for (int i = 0; i < 10; ++i) t.Theme.SetFillHandleSize(i);
  t.Theme.EndUpdate();
  EXPECT_EQ(t.Changes, 0);
  t.Theme.EndUpdate();
  EXPECT_EQ(t.Changes, 1);

  t.Changes = 0;
  t.Theme.EndUpdate();  // without a BeginUpdate: at once
  EXPECT_EQ(t.Changes, 1);

  t.Changes = 0;
  t.Theme.ApplyPreset(utpExcelDark);
  t.Theme.ApplyPreset(utpExcelDark);  // even when nothing differs
  EXPECT_EQ(t.Changes, 2);
}

TEST(UiTheme, SettingTheSamePresetKeepsHandSetValues) {
  TCountedTheme t;
  t.Theme.SetPreset(utpExcelDark);
  EXPECT_EQ(t.Changes, 1);
  t.Theme.SetHeaderBackground(0x0000FF);
  t.Theme.SetPreset(utpExcelDark);
  EXPECT_EQ(t.Theme.GetHeaderBackground(), 0x0000FFu);
  EXPECT_EQ(t.Changes, 2);
  t.Theme.ApplyPreset(utpExcelDark);
  EXPECT_EQ(t.Theme.GetHeaderBackground(), 0x222222u);
}

TEST(UiTheme, ChartSeriesColorTakesTheTruncatingRemainder) {
  TCorvaniteUiTheme theme;
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, theme.GetChartSeries1()},  {6, theme.GetChartSeries1()},  {-6, theme.GetChartSeries1()},
      {5, theme.GetChartSeries6()},  {11, theme.GetChartSeries6()}, {-1, theme.GetChartSeries6()},
      {-2, theme.GetChartSeries6()}, {7, theme.GetChartSeries2()},  {4, theme.GetChartSeries5()},
      {INT32_MIN, theme.GetChartSeries6()}};
  for (const auto& [index, color] : cases) EXPECT_EQ(theme.ChartSeriesColor(index), color) << index;
}

TEST(UiTheme, AssignCopiesValuesAndPresetWithOneNotification) {
  TCountedTheme source;
  source.Theme.ApplyExcelDarkGray();
  source.Theme.SetCodeFontName(u"Mono");
  ASSERT_TRUE(source.Theme.ReadStoredValue(u"UiFontSize", u"12"));
  source.Changes = 0;
  TCountedTheme target;
  target.Theme.Assign(source.Theme);
  EXPECT_EQ(target.Changes, 1);
  EXPECT_EQ(source.Changes, 0);
  EXPECT_EQ(target.Theme.GetPreset(), utpExcelDarkGray);
  EXPECT_EQ(target.Theme.SaveToText(), source.Theme.SaveToText());
  std::u16string name;
  float size = 0;
  EXPECT_FALSE(target.Theme.TakeLegacyFormulaBarFont(name, size)) << "the legacy font stays with the source";
}

TEST(UiTheme, StoredFormRoundTripsAndLeavesDefaultsOut) {
  TCorvaniteUiTheme stored;
  const std::u16string fresh = stored.SaveToText();
  EXPECT_EQ(fresh.find(u"Preset=utpExcelLight\n"), 0u) << "Preset first";
  EXPECT_EQ(fresh.find(u"GridLine="), std::u16string::npos) << "colours equal to their default are left out";
  EXPECT_NE(fresh.find(u"HeaderFontSize=9\n"), std::u16string::npos) << "floats are always stored";
  EXPECT_NE(fresh.find(u"ChartFontName=Calibri\n"), std::u16string::npos);

  stored.ApplyExcelDark();
  stored.SetGridLine(0xABCDEF);
  stored.SetSelectionBorderWidth(2.75f);
  stored.SetChartTitleSize(0.1f);
  stored.SetHeaderFontName(u"Noto Sans \u05D0");
  stored.SetFillHandleSize(-3);
  const std::u16string text = stored.SaveToText();
  EXPECT_NE(text.find(u"GridLine=$00ABCDEF\n"), std::u16string::npos);

  TCorvaniteUiTheme loaded;
  int changes = 0;
  loaded.OnChanged = [&changes](TObject*) { ++changes; };
  loaded.LoadFromText(text);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(loaded.SaveToText(), text);
  EXPECT_EQ(loaded.GetPreset(), utpExcelDark);
  EXPECT_EQ(loaded.GetHeaderBackground(), 0x222222u) << "the stored preset is applied first";
  EXPECT_FLOAT_EQ(loaded.GetChartTitleSize(), 0.1f);
  EXPECT_EQ(loaded.GetHeaderFontName(), u"Noto Sans \u05D0");
}

TEST(UiTheme, LegacyNamesAreReadNeverWritten) {
  TCorvaniteUiTheme theme;
  theme.LoadFromText(u"UiFontSize=10\r\nAiBackground=$00FFFFFF\nAiRoleTool=12\n");
  std::u16string name = u"x";
  float size = 0;
  EXPECT_TRUE(theme.TakeLegacyFormulaBarFont(name, size));
  EXPECT_EQ(name, u"");
  EXPECT_FLOAT_EQ(size, 10);
  EXPECT_FALSE(theme.TakeLegacyFormulaBarFont(name, size));
  EXPECT_EQ(theme.SaveToText().find(u"Ai"), std::u16string::npos);
  // The last of the two names for one field wins.
  ASSERT_TRUE(theme.ReadStoredValue(u"UiFontName", u"Arial"));
  ASSERT_TRUE(theme.ReadStoredValue(u"FormulaBarFontName", u"Tahoma"));
  EXPECT_TRUE(theme.TakeLegacyFormulaBarFont(name, size));
  EXPECT_EQ(name, u"Tahoma");
  // Unknown names and unreadable values are refused.
  EXPECT_FALSE(theme.ReadStoredValue(u"NoSuchColour", u"1"));
  EXPECT_FALSE(theme.ReadStoredValue(u"GridLine", u"$00GG0000"));
  EXPECT_FALSE(theme.ReadStoredValue(u"SelectionOverlayAlpha", u"300"));
  EXPECT_FALSE(theme.ReadStoredValue(u"Preset", u"utpNeon"));
  EXPECT_EQ(theme.GetGridLine(), 0xD0D0D0u);
}

TEST(UiTheme, ActiveThemeIsPerThreadOverTheDefault) {
  EXPECT_EQ(&ActiveUiTheme(), &CorvaniteDefaultUiTheme());
  TCorvaniteUiTheme mine;
  SetActiveUiTheme(&mine);
  EXPECT_EQ(&ActiveUiTheme(), &mine);
  const TCorvaniteUiTheme* other = nullptr;
  std::thread([&other] { other = &ActiveUiTheme(); }).join();
  EXPECT_EQ(other, &CorvaniteDefaultUiTheme());
  SetActiveUiTheme(nullptr);
  EXPECT_EQ(&ActiveUiTheme(), &CorvaniteDefaultUiTheme());
  EXPECT_EQ(ColorRefToARGB(0x0000FF, 255), 0xFFFF0000u);
  EXPECT_EQ(ColorRefToARGB(0x563412, 0x80), 0x80123456u);
}

}  // namespace
}  // namespace corvanite
