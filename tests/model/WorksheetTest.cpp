#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

using corvanite::test::NumberCell;

using namespace corvanite;

namespace {

TCell TextCell(std::u16string AText) {
  TCell c;
  c.Value = TCellValue::FromText(std::move(AText));
  return c;
}

void ExpectSameValue(const TCellValue& A, const TCellValue& B) {
  EXPECT_EQ(A.Kind, B.Kind);
  EXPECT_EQ(A.Text, B.Text);
  EXPECT_EQ(std::signbit(A.Number), std::signbit(B.Number));
  if (!std::isnan(A.Number) || !std::isnan(B.Number)) {
    EXPECT_EQ(A.Number, B.Number);
  }
  EXPECT_EQ(A.BooleanValue, B.BooleanValue);
  EXPECT_EQ(A.ErrorCode, B.ErrorCode);
  EXPECT_EQ(A.Formula, B.Formula);
}

void ExpectSameCell(const TCell& A, const TCell& B) {
  ExpectSameValue(A.Value, B.Value);
  EXPECT_EQ(A.StyleIndex, B.StyleIndex);
  EXPECT_TRUE(A.FormatOverride == B.FormatOverride);
  EXPECT_EQ(A.HasFormatOverride, B.HasFormatOverride);
  EXPECT_EQ(A.RichText, B.RichText);
  ExpectSameValue(A.CachedValue, B.CachedValue);
  EXPECT_EQ(A.HasCachedValue, B.HasCachedValue);
  EXPECT_EQ(A.Sparkline, B.Sparkline);
}

struct TChange {
  TCellAddress Address;
  TCell Old;
  TCell New;
};

}  // namespace

TEST(Worksheet, NewSheetDefaults) {
  TWorksheet s(u"Data");
  EXPECT_EQ(s.Name, u"Data");
  EXPECT_EQ(s.UsedMaxCol(), 1);
  EXPECT_EQ(s.UsedMaxRow(), 1);
  EXPECT_TRUE(s.ShowGridLines);
  EXPECT_TRUE(s.ShowHeaders);
  EXPECT_FALSE(s.ShowFormulas);
  EXPECT_TRUE(s.ShowZeros);
  EXPECT_EQ(s.Zoom, 100);
  EXPECT_EQ(s.FrozenRows(), 0);
  EXPECT_TRUE(s.Cells().Empty());
  EXPECT_TRUE(s.IsVisible());
  TWorksheet other(u"Data");
  EXPECT_NE(s.Id(), other.Id());
}

TEST(Worksheet, SetCellFiresOncePerValidWrite) {
  TWorksheet s(u"S");
  std::vector<TChange> changes;
  s.OnChange = [&](TObject* ASender, const TCellAddress& A, const TCell& AOld, const TCell& ANew) {
    EXPECT_EQ(ASender, &s);
    changes.push_back({A, AOld, ANew});
  };
  s.SetCell({kMaxCols + 1, 1}, NumberCell(1));
  s.SetCell({1, 0}, NumberCell(1));
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(s.Cells().Empty());
  EXPECT_EQ(s.UsedMaxCol(), 1);

  TCell rich = TextCell(u"old");
  rich.StyleIndex = 4;
  rich.RichText.push_back({u"old", TCellFontInfo::Default()});
  s.SetCell({2, 3}, rich);
  s.SetCell({2, 3}, NumberCell(7));
  s.ClearCell({2, 3});
  s.ClearCell({2, 3});  // clearing an absent cell still fires
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_TRUE(changes[0].Old.IsEmpty());
  ExpectSameCell(changes[1].Old, rich);
  EXPECT_EQ(changes[1].New.Value.Number, 7);
  EXPECT_EQ(changes[2].Old.Value.Number, 7);
  EXPECT_TRUE(changes[3].Old.IsEmpty());
  EXPECT_TRUE(changes[3].New.IsEmpty());
  EXPECT_EQ(changes[3].Address, (TCellAddress{2, 3}));
  EXPECT_FALSE(s.HasCell({2, 3}));
}

TEST(Worksheet, UsedBoundsGrowOnlyUntilRecalc) {
  TWorksheet s(u"S");
  s.SetCell({5, 10}, NumberCell(1));
  EXPECT_EQ(s.UsedMaxCol(), 5);
  EXPECT_EQ(s.UsedMaxRow(), 10);
  s.ClearCell({5, 10});
  EXPECT_EQ(s.UsedMaxCol(), 5);
  EXPECT_EQ(s.UsedMaxRow(), 10);
  s.RecalcUsedBounds();
  EXPECT_EQ(s.UsedMaxCol(), 1);
  EXPECT_EQ(s.UsedMaxRow(), 1);
  s.SetCell({3, 700}, NumberCell(1));
  s.SetCell({9, 2}, NumberCell(1));
  s.ExpandUsedBounds(20, 0);  // invalid: ignored
  s.ExpandUsedBounds(12, 800);
  EXPECT_EQ(s.UsedMaxCol(), 12);
  s.RecalcUsedBounds();
  EXPECT_EQ(s.UsedMaxCol(), 9);
  EXPECT_EQ(s.UsedMaxRow(), 700);
}

TEST(Worksheet, EmptinessDecidesStorage) {
  TWorksheet s(u"S");
  TCell styled;
  styled.StyleIndex = 3;
  s.SetCell({1, 1}, styled);
  EXPECT_TRUE(s.HasCell({1, 1}));
  EXPECT_EQ(s.GetCell({1, 1}).StyleIndex, 3);
  s.SetCell({1, 1}, TCell::CreateEmpty());
  EXPECT_FALSE(s.HasCell({1, 1}));
  // Rich-text runs alone leave a cell empty.
  TCell runsOnly;
  runsOnly.RichText.push_back({u"x", TCellFontInfo::Default()});
  s.SetCell({1, 1}, runsOnly);
  EXPECT_FALSE(s.HasCell({1, 1}));

  const TCell absent = s.GetCell({4, 4});
  EXPECT_TRUE(absent.FormatOverride == TCellFormat::Default());
  EXPECT_FALSE(absent.HasFormatOverride);
  EXPECT_FALSE(absent.HasCachedValue);
  EXPECT_TRUE(s.GetCell({0, 0}).IsEmpty());
}

TEST(Worksheet, CellsRoundTripExactly) {
  std::vector<TCell> cells;
  cells.push_back(NumberCell(-0.0));
  cells.push_back(NumberCell(1e308));
  cells.push_back(TextCell(u"a longer text than any small-string buffer holds"));
  cells.push_back(TextCell(u""));  // an empty text is still a text value
  TCell b;
  b.Value = TCellValue::FromBoolean(true);
  b.StyleIndex = -2;
  cells.push_back(b);
  TCell e;
  e.Value = TCellValue::FromError(ceSpill);
  cells.push_back(e);
  TCell f;
  f.Value = TCellValue::FromFormula(u"SUM(A1:A3)");
  f.SetCachedResult(TCellValue::FromNumber(6));
  cells.push_back(f);
  TCell fmt = NumberCell(2);
  fmt.HasFormatOverride = true;
  fmt.FormatOverride.NumberFormat = u"0.00";
  fmt.FormatOverride.Font.Bold = true;
  cells.push_back(fmt);
  TCell hiddenFmt = NumberCell(3);  // a format kept without its flag
  hiddenFmt.FormatOverride.Locked = false;
  cells.push_back(hiddenFmt);
  TCell odd = TextCell(u"t");  // fields beside the kind's own are kept too
  odd.Value.Number = 5;
  odd.Value.ErrorCode = ceNA;
  cells.push_back(odd);
  TCell spark;
  spark.Sparkline.Kind = spkLine;
  spark.Sparkline.Values = {1, 2, 3};
  spark.RichText.push_back({u"r", TCellFontInfo::Default()});
  cells.push_back(spark);

  TWorksheet s(u"S");
  for (size_t i = 0; i < cells.size(); ++i) s.SetCell({static_cast<int32_t>(i) + 1, 2}, cells[i]);
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameCell(s.GetCell({static_cast<int32_t>(i) + 1, 2}), cells[i]);
    const TCellView v = s.FindCell(static_cast<int32_t>(i) + 1, 2);
    ASSERT_TRUE(v);
    ExpectSameValue(v.Value(), cells[i].Value);
    EXPECT_EQ(v.Text(), cells[i].Value.Text);
    EXPECT_EQ(v.Formula(), cells[i].Value.Formula);
    EXPECT_EQ(v.HasCachedValue(), cells[i].HasCachedValue);
    EXPECT_EQ(v.StyleIndex(), cells[i].StyleIndex);
  }
  const TCellView none = s.FindCell(30, 30);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Kind(), cvkEmpty);
  EXPECT_TRUE(none.FormatOverride() == TCellFormat::Default());
}

TEST(Worksheet, CellsEnumerateRowMajorWithKeys) {
  TWorksheet s(u"S");
  const TCellAddress writes[] = {{3, 900}, {1, 2}, {2, 1}, {1, 1}, {16384, 2}, {5, 300}, {1, 1048576}};
  for (const TCellAddress& a : writes) s.SetCell(a, NumberCell(a.Col * 10000.0 + a.Row));
  std::vector<std::u16string> keys;
  for (const auto& entry : s.Cells()) {
    keys.push_back(entry.Key());
    EXPECT_EQ(entry.View.Number(), entry.Address.Col * 10000.0 + entry.Address.Row);
  }
  const std::vector<std::u16string> expected = {u"A1", u"B1", u"A2", u"XFD2", u"E300", u"C900", u"A1048576"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(s.Cells().Count(), 7u);
  std::vector<std::u16string> visited;
  s.Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView&) {
    visited.push_back(TCellAddress{ACol, ARow}.ToKey());
  });
  EXPECT_EQ(visited, expected);

  EXPECT_TRUE(s.Cells().ContainsKey(u"XFD2"));
  EXPECT_FALSE(s.Cells().ContainsKey(u"xfd2"));
  EXPECT_FALSE(s.Cells().ContainsKey(u"$A$1"));
  EXPECT_FALSE(s.Cells().ContainsKey(u"D4"));
  TCell c;
  EXPECT_TRUE(s.Cells().TryGetValue(u"E300", c));
  EXPECT_EQ(c.Value.Number, 50300);
  EXPECT_FALSE(s.Cells().TryGetValue(u"E301", c));
  EXPECT_TRUE(c.IsEmpty());
}

// The store against a plain map under random writes, overwrites and clears,
// with texts that repeat so the shared texts are counted up and down.
TEST(Worksheet, CellStoreMatchesAReferenceMap) {
  TWorksheet s(u"S");
  std::map<std::pair<int32_t, int32_t>, TCell> model;  // (row, col): row-major order
  std::mt19937 rng(12345);
  const std::u16string texts[] = {u"x", u"y", u"zz", u"a text long enough for the heap", u""};
  for (int i = 0; i < 20000; ++i) {
    const int32_t col = 1 + static_cast<int32_t>(rng() % 40);
    const int32_t row = 1 + static_cast<int32_t>(rng() % 600);
    TCell cell;
    const std::u16string& text = texts[rng() % 5];
    switch (rng() % 9) {
      case 0:
        break;  // clear
      case 1:
        cell = NumberCell(static_cast<double>(rng() % 1000));
        break;
      case 2:
      case 3:
        cell = TextCell(text);
        break;
      case 4:
        cell.Value = TCellValue::FromFormula(u"A1+" + text);
        cell.StyleIndex = 1;
        break;
      case 5:
        cell.Value = TCellValue::FromFormula(u"B2");
        cell.SetCachedResult(TCellValue::FromNumber(static_cast<double>(rng() % 7)));
        break;
      case 6:
        cell.Value = TCellValue::FromFormula(u"C3&\"\"");
        cell.SetCachedResult(TCellValue::FromText(text));
        break;
      case 7:
        cell = TextCell(text);
        cell.HasFormatOverride = true;
        cell.FormatOverride.Font.Italic = true;
        break;
      default:
        cell.Value = TCellValue::FromFormula(u"D4");
        cell.SetCachedResult(TCellValue::FromText(text));
        cell.RichText.push_back({text, TCellFontInfo::Default()});
        break;
    }
    s.SetCell({col, row}, cell);
    if (cell.IsEmpty())
      model.erase({row, col});
    else
      model[{row, col}] = cell;
    if (i % 97 == 0) {
      const int32_t qc = 1 + static_cast<int32_t>(rng() % 40);
      const int32_t qr = 1 + static_cast<int32_t>(rng() % 600);
      const auto it = model.find({qr, qc});
      if (it == model.end())
        EXPECT_FALSE(s.HasCell({qc, qr}));
      else
        ExpectSameCell(s.GetCell({qc, qr}), it->second);
    }
  }
  ASSERT_EQ(s.Cells().Count(), model.size());
  auto it = model.begin();
  for (const auto& entry : s.Cells()) {
    ASSERT_NE(it, model.end());
    EXPECT_EQ(entry.Address.Row, it->first.first);
    EXPECT_EQ(entry.Address.Col, it->first.second);
    ExpectSameCell(entry.Cell(), it->second);
    ++it;
  }
  // Clearing every cell gives back every shared text.
  for (const auto& [key, cell] : model) s.ClearCell({key.second, key.first});
  EXPECT_TRUE(s.Cells().Empty());
  EXPECT_EQ(s.Cells().TextCount(), 0u);
}

TEST(Worksheet, Hyperlinks) {
  TWorksheet s(u"S");
  std::u16string target = u"unchanged";
  EXPECT_FALSE(s.FindHyperlink(2, 2, target));
  EXPECT_TRUE(target.empty());
  s.SetHyperlink(2, 2, u"  https://example.com/a  ");
  ASSERT_TRUE(s.FindHyperlink(2, 2, target));
  EXPECT_EQ(target, u"  https://example.com/a  ");
  EXPECT_EQ(s.Hyperlinks().count(u"B2"), 1u);
  s.ClearCell({2, 2});  // cells and hyperlinks are independent
  EXPECT_TRUE(s.FindHyperlink(2, 2, target));
  s.SetHyperlink(2, 2, u" \t ");
  EXPECT_FALSE(s.FindHyperlink(2, 2, target));
  s.SetHyperlink(3, 3, u"#Sheet2!A1");
  s.ClearHyperlink(3, 3);
  EXPECT_TRUE(s.Hyperlinks().empty());
}

TEST(Worksheet, FrozenPanesAndVisibility) {
  TWorksheet s(u"S");
  s.SetFrozenRows(-3);
  s.SetFrozenCols(20000);
  EXPECT_EQ(s.FrozenRows(), 0);
  EXPECT_EQ(s.FrozenCols(), 16383);
  s.SetFrozenRows(2000000);
  EXPECT_EQ(s.FrozenRows(), 1048575);
  s.Visibility = svHidden;
  EXPECT_FALSE(s.IsVisible());
  s.Visibility = svVeryHidden;
  EXPECT_FALSE(s.IsVisible());
}

TEST(Worksheet, MergeOperations) {
  TWorksheet s(u"S");
  s.MergeRange(TCellRange{4, 4, 2, 2});  // stored normalised as B2:D4
  int32_t cols = 0;
  int32_t rows = 0;
  EXPECT_TRUE(s.GetMergeSpan(2, 2, cols, rows));
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(s.GetMergeSpan(3, 3, cols, rows));
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(rows, 1);
  s.UnmergeAt(3, 4);
  EXPECT_EQ(s.Merges().Count(), 0);
}

TEST(Worksheet, RefreshTableColumnNames) {
  TWorksheet s(u"S");
  s.SetCell({1, 1}, TextCell(u"Region"));
  TCell runs = TextCell(u"ignored");
  runs.RichText = {{u"Net ", TCellFontInfo::Default()}, {u"Sales", TCellFontInfo::Default()}};
  s.SetCell({3, 1}, runs);
  s.SetCell({4, 1}, NumberCell(2024));
  s.Tables().Add(std::make_unique<TSheetTable>(u"T1", TCellRange{1, 1, 4, 5}));
  auto noHeader = std::make_unique<TSheetTable>(u"T2", TCellRange{6, 1, 7, 5});
  noHeader->HasHeaderRow = false;
  noHeader->SetColumnNames({u"Keep"});
  s.Tables().Add(std::move(noHeader));
  s.RefreshTableColumnNames();
  const std::vector<std::u16string> expected = {u"Region", u"Column2", u"Net Sales", u"2024"};
  EXPECT_EQ(s.Tables().GetItem(0)->ColumnNames(), expected);
  EXPECT_EQ(s.Tables().GetItem(1)->ColumnNames(), std::vector<std::u16string>{u"Keep"});
}

// The change event of a stored result carries the cell before and after; a
// handler that stores another result meanwhile does not disturb them.
TEST(Worksheet, SetCachedResultEventCellsSurviveANestedWrite) {
  TWorksheet sheet(u"S");
  TCell formula;
  formula.Value = TCellValue::FromFormula(u"=1+1");
  TCell styled = formula;
  styled.HasFormatOverride = true;
  styled.FormatOverride.NumberFormat = u"0.00";
  sheet.SetCell(TCellAddress::Create(1, 1), formula);
  sheet.SetCell(TCellAddress::Create(1, 2), styled);
  std::vector<std::string> seen;
  sheet.OnChange = [&](TObject*, const TCellAddress& AAddress, const TCell& AOld, const TCell& ANew) {
    if (AAddress.Row == 1) sheet.SetCachedResult(1, 2, TCellValue::FromText(u"inner"));
    seen.push_back(std::to_string(AAddress.Row) + ":" + (AOld.HasCachedValue ? "cached" : "none") + ">" +
                   U8(ANew.CachedValue.ToDisplayString()) + "," + U8(ANew.FormatOverride.NumberFormat));
  };
  EXPECT_TRUE(sheet.SetCachedResult(1, 1, TCellValue::FromNumber(2)));
  EXPECT_TRUE(sheet.SetCachedResult(1, 1, TCellValue::FromNumber(3)));
  EXPECT_EQ(seen, (std::vector<std::string>{"2:none>inner,0.00", "1:none>2,General", "2:cached>inner,0.00",
                                            "1:cached>3,General"}));
  // A styled cell's event, then a plain one's: nothing of the first is left over.
  seen.clear();
  sheet.OnChange = [&](TObject*, const TCellAddress& AAddress, const TCell& AOld, const TCell& ANew) {
    seen.push_back(std::to_string(AAddress.Row) + ":" + U8(AOld.FormatOverride.NumberFormat) + ">" +
                   U8(ANew.FormatOverride.NumberFormat) + (ANew.HasFormatOverride ? "+" : ""));
  };
  EXPECT_TRUE(sheet.SetCachedResult(1, 2, TCellValue::FromNumber(4)));
  EXPECT_TRUE(sheet.SetCachedResult(1, 1, TCellValue::FromNumber(5)));
  EXPECT_EQ(seen, (std::vector<std::string>{"2:0.00>0.00+", "1:General>General"}));
}

// A row of plain cells with held texts: stored as one by one, whether the
// change handler reads the cells (one at a time, with each cell's event) or
// not; the texts stay held once.
TEST(Worksheet, PlainRowOfHeldTexts) {
  for (const bool reading : {false, true}) {
    TWorksheet s(u"S");
    std::vector<std::u16string> seen;
    if (reading)
      s.OnChange = [&](TObject*, const TCellAddress&, const TCell&, const TCell& ANew) { seen.push_back(ANew.Value.Text); };
    const uint32_t north = s.HoldText(u"north");
    const uint32_t south = s.HoldText(u"south");
    const TPlainCell row[] = {{1, cvkText, 2, 0, {}, north},
                              {2, cvkNumber, 0, 7.5, {}},
                              {3, cvkText, 0, 0, {}, south},
                              {4, cvkText, 0, 0, u"own"},
                              {5, cvkText, 0, 0, {}, north}};
    s.SetPlainRow(3, row);
    s.ReleaseHeldText(north);
    s.ReleaseHeldText(south);
    EXPECT_EQ(s.GetCell(TCellAddress{1, 3}).Value.Text, u"north") << reading;
    EXPECT_EQ(s.GetCell(TCellAddress{1, 3}).StyleIndex, 2) << reading;
    EXPECT_EQ(s.GetCell(TCellAddress{2, 3}).Value.Number, 7.5) << reading;
    EXPECT_EQ(s.GetCell(TCellAddress{3, 3}).Value.Text, u"south") << reading;
    EXPECT_EQ(s.GetCell(TCellAddress{4, 3}).Value.Text, u"own") << reading;
    EXPECT_EQ(s.GetCell(TCellAddress{5, 3}).Value.Text, u"north") << reading;
    EXPECT_EQ(s.UsedMaxCol(), 5) << reading;
    EXPECT_EQ(s.Cells().TextCount(), 3u) << reading;
    if (reading) {
      EXPECT_EQ(seen, (std::vector<std::u16string>{u"north", u"", u"south", u"own", u"north"}));
    }
    for (int32_t c = 1; c <= 5; ++c) s.ClearCell(TCellAddress{c, 3});
    EXPECT_EQ(s.Cells().TextCount(), 0u) << reading;
  }
}
