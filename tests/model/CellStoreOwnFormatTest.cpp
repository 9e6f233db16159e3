// Plain cells with an own format: stored whole with the format kept once,
// read back exactly, and the format given up with its last cell.
#include <gtest/gtest.h>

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
