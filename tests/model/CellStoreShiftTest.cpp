// The cell store's structural operations against a plain map that applies the
// index arithmetic cell by cell.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "Corvanite.CellStore.h"
#include "Corvanite.Structure.h"

using namespace corvanite;

namespace {

using TModel = std::map<std::pair<int32_t, int32_t>, TCell>;  // (row, col): row-major order

void ExpectSameValue(const TCellValue& A, const TCellValue& B) {
  EXPECT_EQ(A.Kind, B.Kind);
  EXPECT_EQ(A.Text, B.Text);
  EXPECT_EQ(A.Number, B.Number);
  EXPECT_EQ(A.BooleanValue, B.BooleanValue);
  EXPECT_EQ(A.ErrorCode, B.ErrorCode);
  EXPECT_EQ(A.Formula, B.Formula);
}

void ExpectSameCell(const TCell& A, const TCell& B) {
  ExpectSameValue(A.Value, B.Value);
  EXPECT_EQ(A.StyleIndex, B.StyleIndex);
  EXPECT_EQ(A.HasFormatOverride, B.HasFormatOverride);
  EXPECT_TRUE(A.FormatOverride == B.FormatOverride);
  EXPECT_EQ(A.RichText, B.RichText);
  ExpectSameValue(A.CachedValue, B.CachedValue);
  EXPECT_EQ(A.HasCachedValue, B.HasCachedValue);
  EXPECT_EQ(A.Sparkline, B.Sparkline);
}

void ExpectStoreIs(const TCellStore& AStore, const TModel& AModel, const std::string& AStep) {
  SCOPED_TRACE(AStep);
  ASSERT_EQ(AStore.Count(), AModel.size());
  auto it = AModel.begin();
  for (const auto& entry : AStore) {
    ASSERT_NE(it, AModel.end());
    ASSERT_EQ(entry.Address.Row, it->first.first);
    ASSERT_EQ(entry.Address.Col, it->first.second);
    ExpectSameCell(entry.Cell(), it->second);
    ++it;
  }
  int32_t maxCol = 0;
  int32_t maxRow = 0;
  AStore.GetBounds(maxCol, maxRow);
  int32_t modelCol = 0;
  for (const auto& [key, cell] : AModel) modelCol = std::max(modelCol, key.second);
  EXPECT_EQ(maxRow, AModel.empty() ? 0 : AModel.rbegin()->first.first);
  EXPECT_EQ(maxCol, modelCol);
}

// Applies AMap to the index on the axis of every model cell; false drops it.
template <typename F>
TModel Remap(const TModel& AModel, bool ARows, F AMap) {
  TModel result;
  for (const auto& [key, cell] : AModel) {
    int64_t index = ARows ? key.first : key.second;
    if (!AMap(index) || index < 1 || index > (ARows ? kMaxRows : kMaxCols)) continue;
    const auto i = static_cast<int32_t>(index);
    result[ARows ? std::make_pair(i, key.second) : std::make_pair(key.first, i)] = cell;
  }
  return result;
}

TCell RandomCell(std::mt19937& ARng) {
  static const std::u16string texts[] = {u"x", u"y", u"a text long enough for the heap", u""};
  const std::u16string& text = texts[ARng() % 4];
  TCell cell;
  switch (ARng() % 10) {
    case 0:
      cell.Value = TCellValue::FromNumber(static_cast<double>(ARng() % 100));
      break;
    case 1:
      cell.Value = TCellValue::FromText(text);
      break;
    case 2:
      cell.Value = TCellValue::FromFormula(u"=A1+B2");
      cell.SetCachedResult(TCellValue::FromText(text));
      break;
    case 3:
      cell.Value = TCellValue::FromFormula(u"=C3*2");
      cell.SetCachedResult(TCellValue::FromNumber(3));
      break;
    case 4:
      cell.Value = TCellValue::FromFormula(u"=D4");
      cell.HasFormatOverride = true;
      cell.FormatOverride.Font.Bold = true;
      cell.SetCachedResult(TCellValue::FromText(text));
      break;
    case 5:
      // Nothing but a sparkline: clearing the results empties the cell.
      cell.Sparkline.Kind = spkLine;
      cell.Sparkline.Values = {1, 2};
      break;
    case 6:
      cell.StyleIndex = 3;
      cell.Sparkline.Kind = spkColumn;
      break;
    case 8:
      cell.Value = TCellValue::FromFormula(u"=E5>1");
      cell.SetCachedResult(TCellValue::FromBoolean(ARng() % 2 == 0));
      break;
    case 9:
      cell.Value = TCellValue::FromFormula(u"=1/F6");
      cell.SetCachedResult(TCellValue::FromError(ARng() % 2 == 0 ? ceDiv0 : ceNA));
      break;
    default:
      cell.Value = TCellValue::FromText(text);
      cell.RichText.push_back({text, TCellFontInfo::Default()});
      cell.StyleIndex = 1;
      break;
  }
  return cell;
}

// Rows and columns near both ends of the sheet, so that shifts push cells off it.
int32_t RandomIndex(std::mt19937& ARng, int32_t ALimit) {
  const int32_t i = 1 + static_cast<int32_t>(ARng() % 700);
  return ARng() % 3 == 0 ? ALimit + 1 - i : i;
}

}  // namespace

TEST(CellStoreShift, StructuralOperationsMatchAReferenceMap) {
  TCellStore store;
  TModel model;
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    for (int i = 0; i < 60; ++i) {
      const int32_t col = RandomIndex(rng, kMaxCols);
      const int32_t row = RandomIndex(rng, kMaxRows);
      const TCell cell = RandomCell(rng);
      store.Put(col, row, cell);
      model[{row, col}] = cell;
    }
    const bool rows = rng() % 2 == 0;
    const int32_t limit = rows ? kMaxRows : kMaxCols;
    const int32_t start = RandomIndex(rng, limit);
    const int32_t pick = static_cast<int32_t>(rng() % 10);
    // Whole-page deltas and page-aligned starts take the store's page path.
    static const int32_t deltas[] = {1, 2, 37, 256, 512, -1, -3, -256, -300, -768};
    const int32_t delta = deltas[pick];
    const int32_t alignedStart = rng() % 2 == 0 ? ((start - 1) / 256) * 256 + 1 : start;
    std::string step = std::to_string(round) + (rows ? " rows " : " columns ");
    switch (rng() % 3) {
      case 0: {
        step += "shift " + std::to_string(alignedStart) + " by " + std::to_string(delta);
        if (rows)
          store.ShiftRows(alignedStart, delta);
        else
          store.ShiftColumns(alignedStart, delta);
        model = Remap(model, rows, [&](int64_t& AIndex) {
          bool deleted = false;
          AIndex = ShiftIndex(static_cast<int32_t>(AIndex), alignedStart, delta, deleted);
          return !deleted;
        });
        break;
      }
      case 1: {
        const int32_t count = 1 + static_cast<int32_t>(rng() % 300);
        const int32_t drop = RandomIndex(rng, limit);
        int32_t finalStart = start;
        if (!NormalizeMoveDest(start, count, drop, finalStart) || finalStart > limit) break;
        step += "move " + std::to_string(start) + "+" + std::to_string(count) + " to " + std::to_string(finalStart);
        if (rows)
          store.MoveRows(start, count, finalStart);
        else
          store.MoveColumns(start, count, finalStart);
        model = Remap(model, rows, [&](int64_t& AIndex) {
          AIndex = MoveIndex(static_cast<int32_t>(AIndex), start, count, finalStart);
          return true;
        });
        break;
      }
      default: {
        step += "clear results";
        store.ClearCachedResults();
        for (auto it = model.begin(); it != model.end();) {
          it->second.ClearCachedResult();
          it = it->second.IsEmpty() ? model.erase(it) : std::next(it);
        }
        break;
      }
    }
    if (round % 20 == 0 || round == 399) ExpectStoreIs(store, model, step);
    if (HasFatalFailure()) return;
  }
  ExpectStoreIs(store, model, "end");
  // Every shared text comes back once the cells are gone.
  for (const auto& [key, cell] : model) store.Remove(key.second, key.first);
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.TextCount(), 0u);
}

TEST(CellStoreShift, RewriteFormulasReplacesTextAndClearsResultsOfChangedCellsOnly) {
  TCellStore store;
  TCell plain;
  plain.Value = TCellValue::FromFormula(u"=A1");
  plain.SetCachedResult(TCellValue::FromText(u"kept"));
  TCell rich = plain;
  rich.Value = TCellValue::FromFormula(u"=B1");
  rich.HasFormatOverride = true;
  rich.Sparkline.Kind = spkLine;
  TCell other = plain;
  other.Value = TCellValue::FromFormula(u"=C1");
  store.Put(1, 1, plain);
  store.Put(2, 1, rich);
  store.Put(3, 1, other);
  TCell text;
  text.Value = TCellValue::FromText(u"A1");
  store.Put(4, 1, text);
  int visited = 0;
  store.RewriteFormulas([&](const std::u16string& AFormula, std::u16string& ANew) {
    ++visited;
    if (AFormula == u"=C1") return false;
    ANew = AFormula + u"+1";
    return true;
  });
  EXPECT_EQ(visited, 3);
  const TCell a = store.Get(1, 1);
  EXPECT_EQ(a.Value.Formula, u"=A1+1");
  EXPECT_FALSE(a.HasCachedValue);
  EXPECT_EQ(a.CachedValue.Kind, cvkEmpty);
  const TCell b = store.Get(2, 1);
  EXPECT_EQ(b.Value.Formula, u"=B1+1");
  EXPECT_FALSE(b.HasCachedValue);
  EXPECT_EQ(b.Sparkline.Kind, spkNone);
  EXPECT_TRUE(b.HasFormatOverride);
  const TCell c = store.Get(3, 1);
  EXPECT_EQ(c.Value.Formula, u"=C1");
  EXPECT_TRUE(c.HasCachedValue);
  EXPECT_EQ(c.CachedValue.Text, u"kept");
  EXPECT_EQ(store.Get(4, 1).Value.Text, u"A1");
  store.Clear();
  EXPECT_EQ(store.TextCount(), 0u);
}

TEST(CellStoreShift, FormulaCellsKeepEveryKindOfResultWhileTheStoreGrows) {
  // Enough formula cells that their parts outgrow small blocks several times.
  constexpr int32_t kRows = 150000;
  const auto resultOf = [](int32_t ARow) {
    switch (ARow % 5) {
      case 0: return TCellValue::FromNumber(ARow * 0.5);
      case 1: return TCellValue::FromText(ARow % 10 == 1 ? u"odd" : u"a text long enough for the heap");
      case 2: return TCellValue::FromBoolean(ARow % 10 == 2);
      case 3: return TCellValue::FromError(ARow % 10 == 3 ? ceRef : ceNum);
      default: return TCellValue{};
    }
  };
  TCellStore store;
  for (int32_t r = 1; r <= kRows; ++r) {
    TCell cell;
    cell.Value = TCellValue::FromFormula(u"=A" + std::u16string(1, u'1' + r % 9) + u"*2");
    if (r % 5 != 4) cell.SetCachedResult(resultOf(r));
    store.Put(2, r, cell);
    // Every other row's result is stored again in place.
    if (r % 2 == 0 && r % 5 != 4) store.SetCachedResult(2, r, resultOf(r));
  }
  for (int32_t r = 1; r <= kRows; ++r) {
    const TCellView view = store.Find(2, r);
    ASSERT_EQ(view.Formula(), u"=A" + std::u16string(1, u'1' + r % 9) + u"*2") << r;
    ASSERT_EQ(view.HasCachedValue(), r % 5 != 4) << r;
    const TCellValue expected = resultOf(r);
    const TCellValue cached = view.CachedValue();
    ASSERT_EQ(cached.Kind, expected.Kind) << r;
    ASSERT_EQ(cached.Number, expected.Number) << r;
    ASSERT_EQ(cached.Text, expected.Text) << r;
    ASSERT_EQ(cached.BooleanValue, expected.BooleanValue) << r;
    ASSERT_EQ(cached.ErrorCode, expected.ErrorCode) << r;
    const TCell whole = view.ToCell();
    ASSERT_EQ(whole.CachedValue.ErrorCode, expected.ErrorCode) << r;
    ASSERT_EQ(whole.CachedValue.BooleanValue, expected.BooleanValue) << r;
  }
  for (int32_t r = 1; r <= kRows; ++r) store.Remove(2, r);
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.TextCount(), 0u);
}

TEST(CellStoreShift, RowsGrowShrinkAndRegrowAtEveryWidth) {
  // Rows of 1 to 150 cells (the narrow ones share pooled blocks, the wide
  // ones their own), emptied and refilled, reserved, shifted and moved.
  TCellStore store;
  TModel model;
  const auto put = [&](int32_t ACol, int32_t ARow, double AValue) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(AValue);
    store.Put(ACol, ARow, cell);
    model[{ARow, ACol}] = cell;
  };
  const auto remove = [&](int32_t ACol, int32_t ARow) {
    store.Remove(ACol, ARow);
    model.erase({ARow, ACol});
  };
  for (int32_t r = 1; r <= 150; ++r)
    for (int32_t c = r; c >= 1; --c) put(c * 2, r * 3, r * 1000 + c);  // written right to left: inserts in front
  ExpectStoreIs(store, model, "built");
  for (int32_t r = 1; r <= 150; r += 2)
    for (int32_t c = 1; c <= r; ++c) remove(c * 2, r * 3);  // odd rows emptied
  store.ReserveRow(3, 90);
  store.ReserveRow(6, 200);
  for (int32_t r = 1; r <= 150; r += 4)
    for (int32_t c = 1; c <= 151 - r; ++c) put(c, r * 3, -r - c);  // refilled at other widths
  ExpectStoreIs(store, model, "refilled");
  store.ShiftRows(10, 256);
  model = Remap(model, true, [](int64_t& AIndex) {
    if (AIndex >= 10) AIndex += 256;
    return true;
  });
  store.MoveRows(1, 40, 700);
  model = Remap(model, true, [](int64_t& AIndex) {
    AIndex = MoveIndex(static_cast<int32_t>(AIndex), 1, 40, 700);
    return true;
  });
  store.ShiftColumns(5, -3);
  model = Remap(model, false, [](int64_t& AIndex) {
    bool deleted = false;
    AIndex = ShiftIndex(static_cast<int32_t>(AIndex), 5, -3, deleted);
    return !deleted;
  });
  ExpectStoreIs(store, model, "moved");
  store.Clear();
  model.clear();
  for (int32_t c = 1; c <= 70; ++c) put(c, 2, c);  // the store is usable after a clear
  ExpectStoreIs(store, model, "after clear");
}
