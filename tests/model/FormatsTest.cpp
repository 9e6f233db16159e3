#include <gtest/gtest.h>

#include <string>

#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.NumberFormat.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"

using namespace corvanite;

TEST(CellFormat, DefaultValues) {
  const TCellFormat f = TCellFormat::Default();
  EXPECT_EQ(f.Font.Name, u"Calibri");
  EXPECT_EQ(f.Font.Size, 11.0f);
  EXPECT_EQ(f.Font.Color, TColorRef::FromARGB(0xFF000000));
  EXPECT_FALSE(f.Font.Bold || f.Font.Italic || f.Font.Strikethrough);
  EXPECT_EQ(f.Fill.PatternType, 0);
  EXPECT_EQ(f.Fill.ForegroundColor.ARGB, 0x00000000u);
  EXPECT_EQ(f.Fill.BackgroundColor.ARGB, 0xFFFFFFFFu);
  EXPECT_EQ(f.Fill.GradientAngle, 90);
  EXPECT_EQ(f.Border.Left.Style, blsNone);
  EXPECT_EQ(f.Border.Diagonal.Color.ARGB, 0xFF000000u);
  EXPECT_FALSE(f.Border.DiagonalUp || f.Border.DiagonalDown);
  EXPECT_EQ(f.Alignment.Horizontal, haGeneral);
  EXPECT_EQ(f.Alignment.Vertical, vaBottom);
  EXPECT_EQ(f.NumberFormat, u"General");
  EXPECT_TRUE(f.Locked);
  EXPECT_FALSE(f.Hidden);
}

TEST(CellFormat, EqualsComparesOnlyFiveFields) {
  TCellFormat a = TCellFormat::Default();
  TCellFormat b = a;
  b.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000));
  b.Font.Underline = usSingle;
  b.Alignment.WrapText = true;
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a == b);
  b = a;
  b.Font.Size = 12;
  EXPECT_FALSE(a.Equals(b));
  b = a;
  b.NumberFormat = u"0.00";
  EXPECT_FALSE(a.Equals(b));
  b = a;
  b.Font.Name = u"calibri";  // exact text
  EXPECT_FALSE(a.Equals(b));
}

TEST(CellFormat, FillKinds) {
  const TColorRef red = TColorRef::FromARGB(0xFFFF0000);
  EXPECT_FALSE(TCellFillInfo::Solid(red).IsGradient());
  EXPECT_EQ(TCellFillInfo::Solid(red).PatternType, 1);
  const TCellFillInfo g = TCellFillInfo::Gradient(red, TColorRef::FromTheme(4, 0), 45);
  EXPECT_TRUE(g.IsGradient());
  EXPECT_EQ(g.BackgroundColor.ThemeIndex, 4);
  EXPECT_EQ(g.GradientAngle, 45);
}

TEST(ReadingOrder, FirstStrongCharacterDecides) {
  struct {
    std::u16string Text;
    TReadingOrder Given, Expected;
  } cases[] = {
      {u"  \u05D0bc", roContext, roRTL},     // blanks, then Hebrew
      {u"123 \u0627\u0644", roContext, roLTR},  // digits first
      {u"", roContext, roLTR},
      {u"abc", roRTL, roRTL},
      {u"\u05D0", roLTR, roLTR},
      {u"!?\uFB1D", roContext, roRTL},        // punctuation skipped
      {u"\u00C9t\u00E9", roContext, roLTR},   // Latin-1 letter
      {u"\u2014\u2014", roContext, roLTR},    // nothing decides
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveReadingOrder(c.Text, c.Given), c.Expected);
  EXPECT_TRUE(TextHasStrongRtl(u"abc \uFEFC"));
  EXPECT_FALSE(TextHasStrongRtl(u"abc \u0589"));
  EXPECT_TRUE(IsStrongRtlChar(0x08FF));
  EXPECT_FALSE(IsStrongRtlChar(0x0900));
}

TEST(Theme, ResolvesFileIndexesThroughTheSwap) {
  TCorvaniteTheme theme;
  EXPECT_EQ(theme.MajorFont(), u"Calibri Light");
  EXPECT_EQ(theme.MinorFont(), u"Calibri");
  ASSERT_EQ(theme.Colors().size(), 12u);
  EXPECT_EQ(theme.ResolveThemeColor(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(theme.ResolveThemeColor(1, 0), 0xFF000000u);
  EXPECT_EQ(theme.ResolveThemeColor(2, 0), 0xFFE7E6E6u);
  EXPECT_EQ(theme.ResolveThemeColor(3, 0), 0xFF44546Au);
  EXPECT_EQ(theme.ResolveThemeColor(4, 0), 0xFF4472C4u);
  EXPECT_EQ(theme.ResolveThemeColor(11, 0), 0xFF954F72u);
  EXPECT_EQ(theme.ResolveThemeColor(12, 0), 0xFF000000u);
  EXPECT_EQ(theme.ResolveThemeColor(-1, 0), 0xFF000000u);
  theme.AddColor(0xFF123456);
  EXPECT_EQ(theme.ResolveThemeColor(12, 0), 0xFF123456u);
  theme.SetDefaultOfficeTheme();
  EXPECT_EQ(theme.Colors().size(), 12u);
}

TEST(Theme, Tints) {
  struct {
    uint32_t Color;
    double Tint;
    uint32_t Expected;
  } cases[] = {
      {0xFF000000, 0.5, 0xFF808080},   // L' = 0.5, 127.5 rounds to even 128
      {0xFF4472C4, -1, 0xFF000000},
      {0x80ABCDEF, -1, 0x80000000},    // alpha kept
      {0x80ABCDEF, 1, 0x80FFFFFF},
      {0xFF4472C4, 0, 0xFF4472C4},
      {0xFF4472C4, 1e-13, 0xFF4472C4},
      {0xFF4472C4, 0.8, 0xFFDAE3F3},   // accent 1, lighter 80%
      {0xFF4472C4, -0.25, 0xFF2F5597}, // accent 1, darker 25%
      {0xFFFFFFFF, -0.05, 0xFFF2F2F2},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyTint(c.Color, c.Tint), c.Expected) << std::hex << c.Color;
}

TEST(Theme, ResolveColor) {
  TCorvaniteTheme theme;
  EXPECT_EQ(ResolveColor(TColorRef::FromTheme(4, 0), &theme), 0xFF4472C4u);
  EXPECT_EQ(ResolveColor(TColorRef::FromTheme(4, 0), nullptr), 0u);
  TColorRef fixed = TColorRef::FromARGB(0xFF102030);
  fixed.Tint = 0.5;
  EXPECT_EQ(ResolveColor(fixed, &theme), 0xFF102030u);
  EXPECT_TRUE(TColorRef::FromTheme(0, 0).IsThemeColor());
  EXPECT_FALSE(TColorRef::FromARGB(0).IsThemeColor());
}

TEST(Cell, Emptiness) {
  TCell c = TCell::CreateEmpty();
  EXPECT_TRUE(c.IsEmpty());
  c.StyleIndex = 3;
  EXPECT_FALSE(c.IsEmpty());
  c.StyleIndex = 0;
  EXPECT_TRUE(c.IsEmpty());
  c.RichText.push_back({u"rich", TCellFontInfo::Default()});
  EXPECT_TRUE(c.IsEmpty());
  c.FormatOverride.Font.Bold = true;  // flag off: no effect
  EXPECT_TRUE(c.IsEmpty());
  c.HasFormatOverride = true;
  EXPECT_FALSE(c.IsEmpty());
  TCell cached = TCell::CreateEmpty();
  cached.SetCachedResult(TCellValue::FromNumber(1));
  EXPECT_FALSE(cached.IsEmpty());
  TCell spark = TCell::CreateEmpty();
  spark.Sparkline.Kind = spkBar;
  EXPECT_FALSE(spark.IsEmpty());
}

TEST(Cell, CachedResults) {
  TCell c = TCell::CreateEmpty();
  c.SetCachedResult(TCellValue::FromFormula(u"=A1"));
  EXPECT_TRUE(c.HasCachedValue);
  EXPECT_EQ(c.CachedValue.Kind, cvkText);
  EXPECT_EQ(c.CachedValue.Text, u"=A1");
  EXPECT_TRUE(c.CachedValue.Formula.empty());
  c.Sparkline = TSparklineData{spkLine, 3, 9, 0xFF00FF, {1, 2, 3}};
  c.ClearCachedResult();
  EXPECT_FALSE(c.HasCachedValue);
  EXPECT_TRUE(c.CachedValue.IsEmpty());
  EXPECT_EQ(c.Sparkline.Kind, spkNone);
  EXPECT_TRUE(c.Sparkline.Values.empty());
  EXPECT_EQ(c.Sparkline.MaxVal, 9);  // left as it was
  EXPECT_TRUE(c.IsEmpty());
}

TEST(StyleSheet, DefaultsAndIndexes) {
  TCorvaniteStyleSheet s;
  EXPECT_EQ(s.GetCellXf(0), TCellFormat::Default());
  EXPECT_EQ(s.GetCellXf(1), TCellFormat::Default());
  EXPECT_EQ(s.GetCellXf(-1), TCellFormat::Default());
  TCellFormat bold = TCellFormat::Default();
  bold.Font.Bold = true;
  EXPECT_EQ(s.AddCellXf(bold), 1);
  EXPECT_EQ(s.AddCellXf(bold), 2);  // never deduplicated
  EXPECT_TRUE(s.ResolveFormat(2).Font.Bold);
  EXPECT_EQ(s.CellStyleXfs().size(), 0u);
  s.AddFont(TCellFontInfo::Default());
  s.AddFill(TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFF0000)));
  s.AddBorder(TCellBorderInfo::None());
  s.CellStyleXfs().push_back(bold);
  s.RegisterNumFmt(164, u"0.000");
  s.Clear();
  EXPECT_EQ(s.Fonts().size(), 1u);
  EXPECT_EQ(s.Fills().size(), 1u);
  EXPECT_EQ(s.Borders().size(), 1u);
  EXPECT_EQ(s.CellXfs().size(), 1u);
  EXPECT_TRUE(s.CellStyleXfs().empty());
  EXPECT_TRUE(s.NumFmts().empty());
  EXPECT_EQ(s.GetNumFmt(164), u"General");
}

TEST(StyleSheet, NumberFormatsById) {
  TCorvaniteStyleSheet s;
  EXPECT_EQ(s.GetNumFmt(14), u"m/d/yyyy");
  s.RegisterNumFmt(14, u"yyyy-mm-dd");
  EXPECT_EQ(s.GetNumFmt(14), u"yyyy-mm-dd");
  s.RegisterNumFmt(14, u"dd.mm.yyyy");
  EXPECT_EQ(s.GetNumFmt(14), u"dd.mm.yyyy");
  EXPECT_EQ(BuiltInExcelNumberFormat(0), u"General");
  EXPECT_EQ(BuiltInExcelNumberFormat(23), u"General");
  EXPECT_EQ(BuiltInExcelNumberFormat(36), u"General");
  EXPECT_EQ(BuiltInExcelNumberFormat(50), u"General");
  EXPECT_EQ(BuiltInExcelNumberFormat(-1), u"General");
  EXPECT_EQ(BuiltInExcelNumberFormat(13), u"# ?\?/?\?");
  EXPECT_EQ(BuiltInExcelNumberFormat(46), u"[h]:mm:ss");
  EXPECT_EQ(BuiltInExcelNumberFormat(44), u"_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
}
