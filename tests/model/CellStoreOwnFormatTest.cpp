// Plain cells with an own format: stored whole with the format kept once,
// read back exactly, and the format given up with its last cell.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Corvanite.CellStore.h"

using namespace corvanite;

namespace {

TCellFormat Italic(const char16_t* ANumberFormat) {
  TCellFormat f;
  f.Font.Italic = true;
  f.NumberFormat = ANumberFormat;
  return f;
}

TCell Formatted(TCellValue AValue, int32_t AStyle, const TCellFormat& AFormat) {
  TCell c;
  c.Value = std::move(AValue);
  c.StyleIndex = AStyle;
  c.HasFormatOverride = true;
  c.FormatOverride = AFormat;
  return c;
}

bool SameCell(const TCell& A, const TCell& B) {
  const auto same = [](const TCellValue& X, const TCellValue& Y) {
    return X.Kind == Y.Kind && X.Text == Y.Text && X.Number == Y.Number && X.BooleanValue == Y.BooleanValue &&
           X.ErrorCode == Y.ErrorCode && X.Formula == Y.Formula;
  };
  return same(A.Value, B.Value) && A.StyleIndex == B.StyleIndex && A.HasFormatOverride == B.HasFormatOverride &&
         A.FormatOverride == B.FormatOverride && A.RichText == B.RichText && A.HasCachedValue == B.HasCachedValue &&
         same(A.CachedValue, B.CachedValue) && A.Sparkline == B.Sparkline;
}

}  // namespace

TEST(CellStoreOwnFormat, EveryPlainKindWithAnOwnFormatReadsBackExactly) {
  const TCellFormat f = Italic(u"0.0");
  TCell withRuns = Formatted(TCellValue::FromText(u"ab"), 0, f);
  withRuns.RichText = {TRichTextRun{u"ab", {}}};
  TCell formula = Formatted(TCellValue::FromFormula(u"=1"), 0, f);
  formula.SetCachedResult(TCellValue::FromNumber(1));
  const std::vector<TCell> cells{
      Formatted(TCellValue::FromNumber(1.5), 0, f),
      Formatted(TCellValue::FromText(u"x"), 3, f),
      Formatted(TCellValue::FromBoolean(false), 0, f),
      Formatted(TCellValue::FromError(ceRef), 2, f),
      Formatted(TCellValue{}, 0, f),                      // the format alone
      Formatted(TCellValue{}, 4, TCellFormat::Default()),  // the flag with the default format
      Formatted(TCellValue::FromNumber(2), -7, f),        // an odd style index
      withRuns,
      formula,
  };
  TCellStore store;
  for (size_t i = 0; i < cells.size(); ++i) store.Put(static_cast<int32_t>(i) + 1, 1, cells[i]);
  for (size_t i = 0; i < cells.size(); ++i) {
    const TCellView view = store.Find(static_cast<int32_t>(i) + 1, 1);
    EXPECT_TRUE(SameCell(view.ToCell(), cells[i])) << "cell " << i;
    EXPECT_EQ(view.StyleIndex(), cells[i].StyleIndex) << "cell " << i;
    EXPECT_TRUE(view.HasFormatOverride()) << "cell " << i;
    EXPECT_EQ(view.FormatOverride(), cells[i].FormatOverride) << "cell " << i;
    TPlainCellParts parts;
    EXPECT_EQ(view.ReadPlain(parts), i < 7) << "cell " << i;
    if (i < 7) {
      EXPECT_TRUE(SameCell(parts.ToCell(), cells[i])) << "cell " << i;
    }
  }
}

TEST(CellStoreOwnFormat, OneFormatIsKeptOnceAndGoesWithItsLastCell) {
  TCellStore store;
  const TCellFormat f = Italic(u"0%");
  for (int32_t r = 1; r <= 1000; ++r) store.Put(1, r, Formatted(TCellValue::FromNumber(r), 1, f));
  EXPECT_EQ(store.OwnFormatCount(), 1u);
  // The same format with another style index is another pair.
  store.Put(2, 1, Formatted(TCellValue::FromNumber(0), 2, f));
  EXPECT_EQ(store.OwnFormatCount(), 2u);
  // Rows shift with their records; the format stays with them.
  store.ShiftRows(1, 5);
  EXPECT_EQ(store.Find(1, 6).FormatOverride(), f);
  EXPECT_EQ(store.Find(1, 6).StyleIndex(), 1);
  EXPECT_EQ(store.Find(1, 6).Number(), 1);
  for (int32_t r = 6; r <= 1005; ++r) {
    TCell plain;
    plain.Value = TCellValue::FromNumber(r);
    store.Put(1, r, plain);
  }
  EXPECT_EQ(store.OwnFormatCount(), 1u);
  EXPECT_FALSE(store.Find(1, 6).HasFormatOverride());
  store.Remove(2, 6);
  EXPECT_EQ(store.OwnFormatCount(), 0u);
}

TEST(CellStoreOwnFormat, HeldFormatsAndPlainWritesWithANegativeStyleKeepTheirCells) {
  TCellStore store;
  const TCellFormat f = Italic(u"@");
  const uint32_t held = store.HoldOwnFormat(5, f);
  TPlainCellParts parts;
  parts.Kind = cvkText;
  parts.Text = u"held";
  parts.StyleIndex = 5;
  parts.OwnFormat = &f;
  for (int32_t c = 1; c <= 3; ++c) store.PutPlainPartsHeld(c, 2, parts, held);
  store.ReleaseHeldOwnFormat(held);
  EXPECT_EQ(store.OwnFormatCount(), 1u);
  EXPECT_TRUE(SameCell(store.Get(3, 2), Formatted(TCellValue::FromText(u"held"), 5, f)));
  // Plain writes of a negative style index are kept as given.
  store.PutNumber(1, 3, 4, -2);
  store.PutText(2, 3, u"t", -3);
  EXPECT_EQ(store.Find(1, 3).StyleIndex(), -2);
  EXPECT_FALSE(store.Find(1, 3).HasFormatOverride());
  EXPECT_EQ(store.Get(2, 3).Value.Text, u"t");
  EXPECT_EQ(store.Find(2, 3).StyleIndex(), -3);
  store.Clear();
  EXPECT_EQ(store.OwnFormatCount(), 0u);
}

// Without the override flag a format is kept only when it differs from the
// default in some field; -0 equals +0 there and NaN differs from everything.
TEST(CellStoreOwnFormat, AFormatWithoutTheFlagIsKeptExactlyWhenNotTheDefault) {
  struct TCase {
    const char* Name;
    void (*Change)(TCellFormat&);
    bool Default;
  };
  const TCase cases[] = {
      {"unchanged", [](TCellFormat&) {}, true},
      {"font name", [](TCellFormat& F) { F.Font.Name = u"Arial"; }, false},
      {"font name, last unit", [](TCellFormat& F) { F.Font.Name = u"Calibrj"; }, false},
      {"font name, longer", [](TCellFormat& F) { F.Font.Name = u"Calibri Light"; }, false},
      {"font size", [](TCellFormat& F) { F.Font.Size = 12; }, false},
      {"font size, just off", [](TCellFormat& F) { F.Font.Size = 11.000001f; }, false},
      {"bold", [](TCellFormat& F) { F.Font.Bold = true; }, false},
      {"italic", [](TCellFormat& F) { F.Font.Italic = true; }, false},
      {"underline", [](TCellFormat& F) { F.Font.Underline = usDouble; }, false},
      {"strikethrough", [](TCellFormat& F) { F.Font.Strikethrough = true; }, false},
      {"script", [](TCellFormat& F) { F.Font.Script = spSubscript; }, false},
      {"font colour", [](TCellFormat& F) { F.Font.Color.ARGB = 0xFF000001; }, false},
      {"font theme colour", [](TCellFormat& F) { F.Font.Color.ThemeIndex = 1; }, false},
      {"font tint", [](TCellFormat& F) { F.Font.Color.Tint = 0.5; }, false},
      {"font tint -0", [](TCellFormat& F) { F.Font.Color.Tint = -0.0; }, true},
      {"font tint NaN", [](TCellFormat& F) { F.Font.Color.Tint = std::nan(""); }, false},
      {"fill pattern", [](TCellFormat& F) { F.Fill.PatternType = 1; }, false},
      {"fill foreground tint", [](TCellFormat& F) { F.Fill.ForegroundColor.Tint = -0.25; }, false},
      {"fill background", [](TCellFormat& F) { F.Fill.BackgroundColor.ARGB = 0xFFFFFFFE; }, false},
      {"gradient angle", [](TCellFormat& F) { F.Fill.GradientAngle = 45; }, false},
      {"left border", [](TCellFormat& F) { F.Border.Left.Style = blsThin; }, false},
      {"bottom border colour", [](TCellFormat& F) { F.Border.Bottom.Color.ThemeIndex = 0; }, false},
      {"diagonal tint", [](TCellFormat& F) { F.Border.Diagonal.Color.Tint = 1e-300; }, false},
      {"diagonal tint -0", [](TCellFormat& F) { F.Border.Diagonal.Color.Tint = -0.0; }, true},
      {"diagonal up", [](TCellFormat& F) { F.Border.DiagonalUp = true; }, false},
      {"diagonal down", [](TCellFormat& F) { F.Border.DiagonalDown = true; }, false},
      {"horizontal", [](TCellFormat& F) { F.Alignment.Horizontal = haRight; }, false},
      {"vertical", [](TCellFormat& F) { F.Alignment.Vertical = vaTop; }, false},
      {"wrap", [](TCellFormat& F) { F.Alignment.WrapText = true; }, false},
      {"shrink", [](TCellFormat& F) { F.Alignment.ShrinkToFit = true; }, false},
      {"indent", [](TCellFormat& F) { F.Alignment.Indent = 2; }, false},
      {"rotation", [](TCellFormat& F) { F.Alignment.TextRotation = -90; }, false},
      {"reading order", [](TCellFormat& F) { F.Alignment.ReadingOrder = roRTL; }, false},
      {"left margin -0", [](TCellFormat& F) { F.Alignment.MarginLeftCm = -0.0; }, true},
      {"right margin", [](TCellFormat& F) { F.Alignment.MarginRightCm = 0.1; }, false},
      {"left padding NaN", [](TCellFormat& F) { F.Alignment.PaddingLeftCm = std::nan(""); }, false},
      {"right padding", [](TCellFormat& F) { F.Alignment.PaddingRightCm = 5e-324; }, false},
      {"every double -0",
       [](TCellFormat& F) {
         F.Font.Color.Tint = F.Fill.BackgroundColor.Tint = F.Border.Top.Color.Tint = -0.0;
         F.Alignment.PaddingRightCm = -0.0;
       },
       true},
      {"number format", [](TCellFormat& F) { F.NumberFormat = u"0.00"; }, false},
      {"number format, last unit", [](TCellFormat& F) { F.NumberFormat = u"Generam"; }, false},
      {"number format, empty", [](TCellFormat& F) { F.NumberFormat.clear(); }, false},
      {"unlocked", [](TCellFormat& F) { F.Locked = false; }, false},
      {"hidden", [](TCellFormat& F) { F.Hidden = true; }, false},
  };
  // The bytes of two formats, padding aside, through their fields.
  const auto same = [](const TCellFormat& A, const TCellFormat& B) {
    TCellFormat a = A;
    TCellFormat b = B;
    for (TCellFormat* f : {&a, &b})
      for (double* d : {&f->Font.Color.Tint, &f->Alignment.PaddingLeftCm})
        if (std::isnan(*d)) *d = 7;
    return a == b && std::isnan(A.Font.Color.Tint) == std::isnan(B.Font.Color.Tint) &&
           std::isnan(A.Alignment.PaddingLeftCm) == std::isnan(B.Alignment.PaddingLeftCm);
  };
  TCellStore store;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto col = static_cast<int32_t>(i) + 1;
    TCell number;
    number.Value = TCellValue::FromNumber(1);
    cases[i].Change(number.FormatOverride);
    TCell formula = number;
    formula.Value = TCellValue::FromFormula(u"=A" + std::u16string(1, static_cast<char16_t>(u'1' + i % 9)));
    store.Put(col, 1, number);
    store.Put(col, 2, formula);
    TPlainCellParts parts;
    EXPECT_EQ(store.Find(col, 1).ReadPlain(parts), cases[i].Default) << cases[i].Name;
    EXPECT_TRUE(same(store.Get(col, 1).FormatOverride, number.FormatOverride)) << cases[i].Name;
    EXPECT_TRUE(same(store.Get(col, 2).FormatOverride, formula.FormatOverride)) << cases[i].Name;
    EXPECT_EQ(store.Get(col, 2).Value.Formula, formula.Value.Formula) << cases[i].Name;
  }
}
