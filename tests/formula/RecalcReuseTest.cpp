// What recalculation passes reuse and index (running ranges extending a
// shorter one, the criteria index of the conditional aggregates) against
// the plain computation: a formula evaluated on its own, outside any pass,
// walks its ranges whole.
//
// The randomized part follows the switches of DifferentialRecalcTest:
// CORVANITE_DIFF_SEEDS seeds (default 60, 8 under the sanitizers) from
// CORVANITE_DIFF_FIRST_SEED (1).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Builtins.Lookup.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "EvalFixture.h"

namespace corvanite::test {
namespace {

void PutReuseCell(TWorksheet& ASheet, int32_t ACol, int32_t ARow, TCellValue AValue) {
  TCell cell;
  cell.Value = std::move(AValue);
  ASheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
}

// Numbers to the last bit, other values as shown.
std::string ExactText(const TCellValue& AValue) {
  if (AValue.Kind != cvkNumber) return Show(AValue);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", AValue.Number);
  return buffer;
}

std::string JoinedText(std::initializer_list<std::string_view> AParts) {
  std::string out;
  for (std::string_view part : AParts) out += part;
  return out;
}

// Running totals of fractions equal the sum taken in row order, bit for
// bit, however they are reached: full recalculation, a change at the head,
// an error in the middle (later totals show it, COUNT skips it).
TEST(RecalcReuse, RunningTotalsAddInRowOrder) {
  constexpr int32_t kRows = 300;
  TWorkbook book;
  TFormulaEvaluator eval(&book);
  TWorksheet& sheet = *book.GetSheet(0);
  std::vector<double> values(kRows + 1);
  for (int32_t r = 1; r <= kRows; ++r) {
    values[r] = r % 7 == 0 ? 1e16 / r : 0.1 * r + 1.0 / (r + 2);
    PutReuseCell(sheet, 1, r, TCellValue::FromNumber(values[r]));
    const std::string row = std::to_string(r);
    PutReuseCell(sheet, 2, r, TCellValue::FromFormula(U16(JoinedText({"=SUM($A$1:A", row, ")"}))));
    PutReuseCell(sheet, 3, r, TCellValue::FromFormula(U16(JoinedText({"=AVERAGE($A$5:A", std::to_string(r + 20), ")"}))));
    PutReuseCell(sheet, 4, r, TCellValue::FromFormula(U16(JoinedText({"=COUNT($A$1:A", row, ")"}))));
  }
  const auto check = [&](const char* AWhen, int32_t AErrorRow) {
    double sum = 0;
    for (int32_t r = 1; r <= kRows; ++r) {
      if (r != AErrorRow) sum += values[r];
      const TCellView total = sheet.FindCell(2, r);
      if (AErrorRow > 0 && r >= AErrorRow)
        ASSERT_EQ(Show(total.CachedValue()), "#DIV/0!") << AWhen << ", row " << r;
      else
        ASSERT_EQ(ExactText(total.CachedValue()), ExactText(TCellValue::FromNumber(sum))) << AWhen << ", row " << r;
      ASSERT_EQ(sheet.FindCell(4, r).CachedNumber(), r - (AErrorRow > 0 && r >= AErrorRow ? 1 : 0)) << AWhen;
      double tail = 0;
      int32_t count = 0;
      for (int32_t k = 5; k <= std::min(r + 20, kRows); ++k)
        if (k != AErrorRow) tail += values[k], ++count;
      const TCellValue average = sheet.FindCell(3, r).CachedValue();
      if (AErrorRow >= 5 && AErrorRow <= r + 20)
        ASSERT_EQ(Show(average), "#DIV/0!") << AWhen << ", row " << r;
      else
        ASSERT_EQ(ExactText(average), ExactText(TCellValue::FromNumber(tail / count))) << AWhen << ", row " << r;
    }
  };
  eval.RecalculateAll();
  check("full recalculation", 0);
  values[1] = 1.0 / 3;
  PutReuseCell(sheet, 1, 1, TCellValue::FromNumber(values[1]));
  eval.NotifyCellChanged(0, 1, 1);
  check("head changed", 0);
  PutReuseCell(sheet, 1, 150, TCellValue::FromFormula(u"=1/0"));
  eval.NotifyCellChanged(0, 1, 150);
  check("error in the middle", 150);
}

// Running ranges longer than the rows between checkpoints: a later pass
// goes on from the state kept at the last one whose rows are unchanged,
// however they changed (an edit not notified, a spill over empty cells, an
// error, inserted rows), and gives what a walk of the whole range gives.
TEST(RecalcReuse, RunningRangesGoOnOnlyFromUnchangedRows) {
  constexpr int32_t kRows = 1000;
  TWorkbook book;
  TFormulaEvaluator eval(&book);
  TWorksheet& sheet = *book.GetSheet(0);
  for (int32_t r = 1; r <= kRows; ++r) {
    const std::string row = std::to_string(r);
    PutReuseCell(sheet, 1, r, TCellValue::FromNumber(0.1 * r + 1.0 / (r + 2)));
    PutReuseCell(sheet, 4, r, TCellValue::FromText(r % 3 == 0 ? u"k" : u"m"));
    PutReuseCell(sheet, 2, r, TCellValue::FromFormula(U16(JoinedText({"=SUM($A$1:A", row, ")"}))));
    PutReuseCell(sheet, 3, r, TCellValue::FromFormula(U16(JoinedText({"=SUMIF($D$1:D", row, ",\"k\",$A$1:A", row, ")"}))));
    PutReuseCell(sheet, 5, r, TCellValue::FromFormula(U16(JoinedText({"=COUNTIF($D$1:D", row, ",\"k\")"}))));
  }
  const auto change = [&](int32_t ACol, int32_t ARow, TCellValue AValue) {
    PutReuseCell(sheet, ACol, ARow, std::move(AValue));
    eval.NotifyCellChanged(0, ACol, ARow);
  };
  // The last two rows' results of the pass against the formulas evaluated
  // alone (with ALastOnly, the last row's sums only: what the change reached).
  const auto expectPlain = [&](const char* AWhen, bool ALastOnly = false) {
    for (int32_t col : {2, 3, 5})
      for (int32_t r = kRows - 1; r <= kRows; ++r) {
        if (ALastOnly && (col == 5 || r < kRows)) continue;
        const std::string kept = ExactText(sheet.FindCell(col, r).CachedValue());
        EXPECT_EQ(kept, ExactText(eval.EvaluateCell(0, col, r)))
            << AWhen << ": " << U8(TCellAddress::Create(col, r).ToA1());
      }
  };
  eval.RecalculateAll();
  expectPlain("full recalculation");
  change(1, kRows, TCellValue::FromNumber(7.25));
  expectPlain("last number changed");
  // Written without a notification, then read by the next pass.
  PutReuseCell(sheet, 1, 300, TCellValue::FromNumber(1e6 / 7));
  PutReuseCell(sheet, 4, 301, TCellValue::FromText(u"k"));
  change(1, kRows, TCellValue::FromNumber(8.5));
  expectPlain("rows written before the checkpoints without notice", true);
  eval.NotifyCellChanged(0, 1, 300);
  eval.NotifyCellChanged(0, 4, 301);
  expectPlain("the same notified");
  change(4, 700, TCellValue::FromText(u"m"));
  expectPlain("a criterion cell changed");
  change(1, 600, TCellValue::FromFormula(u"=1/0"));
  expectPlain("an error in the middle");
  change(1, 600, TCellValue::FromNumber(2));
  expectPlain("the error gone");
  // A spill over emptied cells of the summed column.
  for (int32_t r = 400; r <= 402; ++r) sheet.ClearCell(TCellAddress::Create(1, r));
  change(1, 399, TCellValue::FromFormula(u"=SEQUENCE(4)"));
  expectPlain("a spill in the column");
  change(1, 399, TCellValue::FromNumber(3));
  change(1, kRows, TCellValue::FromNumber(9));
  expectPlain("the spill gone");
  book.InsertRows(0, 100, 1);
  eval.RecalculateAll();
  change(1, 100, TCellValue::FromNumber(0.5));
  change(1, kRows + 1, TCellValue::FromNumber(0.25));
  expectPlain("a row inserted");
}

// Equality criteria answered by the index match what a scan matches: texts
// without case, numbers with the texts that read as them, logicals and
// errors by value only. Each formula is there twice, so the second of a pass
// reads the index of the range.
TEST(RecalcReuse, IndexedCriteriaMatchAsAScanDoes) {
  constexpr int32_t kRows = 120;
  TWorkbook book;
  TFormulaEvaluator eval(&book);
  TWorksheet& sheet = *book.GetSheet(0);
  // Cycling through: "a", "A", 5, "5", TRUE, "TRUE", #N/A, "b", empty, 2.5.
  for (int32_t r = 1; r <= kRows; ++r) {
    switch (r % 10) {
      case 0: PutReuseCell(sheet, 1, r, TCellValue::FromText(u"a")); break;
      case 1: PutReuseCell(sheet, 1, r, TCellValue::FromText(u"A")); break;
      case 2: PutReuseCell(sheet, 1, r, TCellValue::FromNumber(5)); break;
      case 3: PutReuseCell(sheet, 1, r, TCellValue::FromText(u"5")); break;
      case 4: PutReuseCell(sheet, 1, r, TCellValue::FromBoolean(true)); break;
      case 5: PutReuseCell(sheet, 1, r, TCellValue::FromText(u"TRUE")); break;
      case 6: PutReuseCell(sheet, 1, r, TCellValue::FromError(ceNA)); break;
      case 7: PutReuseCell(sheet, 1, r, TCellValue::FromText(u"b")); break;
      case 8: break;
      default: PutReuseCell(sheet, 1, r, TCellValue::FromNumber(2.5)); break;
    }
    PutReuseCell(sheet, 2, r, TCellValue::FromNumber(r));
  }
  struct TCase {
    const char* Formula;
    const char* Expected;
  };
  // 12 rows of each kind; the rows r with r % 10 == k sum to 12 k + 660
  // (780 for k = 0).
  const TCase cases[] = {
      {"COUNTIF($A$1:$A$120,\"a\")", "24"},
      {"COUNTIF($A$1:$A$120,5)", "24"},
      {"COUNTIF($A$1:$A$120,\"=5\")", "24"},
      {"COUNTIF($A$1:$A$120,TRUE)", "12"},
      {"COUNTIF($A$1:$A$120,\"#N/A\")", "12"},
      {"COUNTIF($A$1:$A$120,2.5)", "12"},
      {"COUNTIF($A$1:$A$120,\"c\")", "0"},
      {"SUMIF($A$1:$A$120,\"A\",$B$1:$B$120)", "1452"},
      {"SUMIF($A$1:$A$120,5)", "60"},
      {"SUMIF($A$1:$A$120,\"#N/A\",$B$1:$B$120)", "732"},
      {"SUMIFS($B$1:$B$120,$A$1:$A$120,\"b\",$B$1:$B$120,\">50\")", "609"},
      {"COUNTIFS($A$1:$A$120,\"a\",$B$1:$B$120,\"<=60\")", "12"},
      {"AVERAGEIF($A$1:$A$120,TRUE,$B$1:$B$120)", "59"},
      {"AVERAGEIFS($B$1:$B$120,$A$1:$A$120,\"5\")", "57.5"},
      {"SUMIF($A$1:$A$120,\"b\",$B$1:$B$60)", "744"},
  };
  int32_t row = 1;
  for (const TCase& c : cases) {
    for (int32_t col : {4, 5}) PutReuseCell(sheet, col, row, TCellValue::FromFormula(U16(JoinedText({"=", c.Formula}))));
    ++row;
  }
  eval.RecalculateAll();
  row = 1;
  for (const TCase& c : cases) {
    EXPECT_EQ(Show(sheet.FindCell(4, row).CachedValue()), c.Expected) << c.Formula;
    EXPECT_EQ(Show(sheet.FindCell(5, row).CachedValue()), c.Expected) << c.Formula << " (indexed)";
    ++row;
  }
}

// ---- randomized -------------------------------------------------------------

// ARows rows, a formula in AFormulaPercent of them.
class TReuseRun {
 public:
  TReuseRun(uint64_t ASeed, int32_t ARows, int AFormulaPercent)
      : FSeed(ASeed), FRng(ASeed), FRows(ARows), FFormulaPercent(AFormulaPercent) {}

  bool Run() {
    for (int32_t r = 1; r <= FRows; ++r) {
      PutValue(1, r);
      PutCategory(2, r);
      if (Pick(100) < FFormulaPercent) PutFormula(4 + Pick(4), r);
    }
    for (int32_t r = 1; r <= 4; ++r) PutCategory(9, r);
    FEval.RecalculateAll();
    if (!Compare("initial full recalculation")) return false;
    for (int step = 0; step < 20; ++step) {
      Edit();
      if (!Compare(FLog.back())) return false;
    }
    return true;
  }

 private:
  int Pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(FRng); }
  std::string Row() { return std::to_string(1 + Pick(FRows)); }

  void PutValue(int32_t ACol, int32_t ARow) {
    const int roll = Pick(20);
    TCellValue value = roll == 0   ? TCellValue::FromError(ceDiv0)
                       : roll == 1 ? TCellValue::FromText(u"x")
                       : roll == 2 ? TCellValue()
                                   : TCellValue::FromNumber(Pick(2) ? Pick(10) : Pick(1000) / 7.0);
    PutReuseCell(Sheet(), ACol, ARow, std::move(value));
  }
  void PutCategory(int32_t ACol, int32_t ARow) {
    static const char16_t* const kTexts[] = {u"a", u"A", u"b", u"5", u"TRUE"};
    const int roll = Pick(9);
    TCellValue value = roll < 5    ? TCellValue::FromText(kTexts[roll])
                       : roll == 5 ? TCellValue::FromNumber(5)
                       : roll == 6 ? TCellValue::FromBoolean(true)
                       : roll == 7 ? TCellValue::FromError(ceNA)
                                   : TCellValue();
    PutReuseCell(Sheet(), ACol, ARow, std::move(value));
  }
  std::string Criterion() {
    switch (Pick(6)) {
      case 0: return "\"a\"";
      case 1: return "5";
      case 2: return "TRUE";
      case 3: return "\"#N/A\"";
      case 4: return "\">2\"";
      default: return JoinedText({"$I$", std::to_string(1 + Pick(4))});
    }
  }
  std::string FormulaAt(int32_t ARow) {
    const std::string row = std::to_string(ARow);
    const std::string last = std::to_string(FRows);
    const std::string whole = JoinedText({"$B$1:$B$", last});
    const std::string values = JoinedText({"$A$1:$A$", last});
    const std::string before = std::to_string(std::max(ARow - 1, 1));
    switch (Pick(17)) {
      case 0: return JoinedText({"=SUM($A$1:A", row, ")"});
      case 1: return JoinedText({"=SUM($A$", Row(), ":A", row, ",1)"});
      case 2: return JoinedText({"=AVERAGE(A$3:A", row, ")"});
      case 3: return JoinedText({"=MIN($A$1:A", row, ")+MAX($A$1:A", row, ")"});
      case 4: return JoinedText({"=COUNT($A$1:A", row, ")"});
      case 5: return JoinedText({"=SUM($D$1:D", std::to_string(std::max(ARow - 1, 1)), ")"});
      case 6: return JoinedText({"=COUNTIF(", whole, ",", Criterion(), ")"});
      case 7: return JoinedText({"=SUMIF(", whole, ",", Criterion(), ",", values, ")"});
      case 8: return JoinedText({"=SUMIFS(", values, ",", whole, ",", Criterion(), ",", values, ",\">1\")"});
      case 9: return JoinedText({"=COUNTIFS(", whole, ",", Criterion(), ",", whole, ",", Criterion(), ")"});
      case 10: return JoinedText({"=AVERAGEIFS(", values, ",", whole, ",", Criterion(), ")"});
      case 11: return JoinedText({"=AVERAGEIF(", whole, ",", Criterion(), ",", values, ")"});
      // Running criteria ranges: COUNTIF, SUMIF alone, with a value column
      // level with it or shifted, AVERAGEIF, and over formula cells.
      case 12: return JoinedText({"=COUNTIF($B$1:B", row, ",", Criterion(), ")"});
      case 13: return JoinedText({"=SUMIF($A$1:A", row, ",", Criterion(), ")"});
      case 14:
        return Pick(2) ? JoinedText({"=SUMIF($B$1:B", row, ",", Criterion(), ",$A$1:A", row, ")"})
                       : JoinedText({"=SUMIF($B$2:B", row, ",", Criterion(), ",$A$1:A", before, ")"});
      case 15: return JoinedText({"=AVERAGEIF(B$3:B", row, ",", Criterion(), ",A$3:A", row, ")"});
      default:
        if (ARow == 1) return JoinedText({"=COUNTIF($B$1:B", row, ",", Criterion(), ")"});
        return JoinedText({"=COUNTIF($D$1:D", before, ",", Criterion(), ")+SUMIF($E$1:E", before, ",\">1\")"});
    }
  }
  void PutFormula(int32_t ACol, int32_t ARow) { PutReuseCell(Sheet(), ACol, ARow, TCellValue::FromFormula(U16(FormulaAt(ARow)))); }
  TWorksheet& Sheet() { return *FBook.GetSheet(0); }

  void Edit() {
    int32_t r = 1 + Pick(FRows);
    const int roll = Pick(100);
    int32_t col = 0;
    if (roll < 30) {
      col = 1;
      PutValue(col, r);
    } else if (roll < 50) {
      col = Pick(3) == 0 ? 9 : 2;
      if (col == 9) r = 1 + Pick(4);
      PutCategory(col, r);
    } else if (roll < 80) {
      col = 4 + Pick(4);
      PutFormula(col, r);
    } else if (roll < 88) {
      col = 1 + Pick(7);
      Sheet().ClearCell(TCellAddress::Create(col, r));
    } else {
      const bool insert = Pick(2) == 0;
      if (insert)
        FBook.InsertRows(0, r, 1);
      else
        FBook.DeleteRows(0, r, 1);
      FLog.push_back(JoinedText({insert ? "row inserted at " : "row deleted at ", std::to_string(r)}));
      FEval.RecalculateAll();
      return;
    }
    FLog.push_back(JoinedText({U8(TCellAddress::Create(col, r).ToA1()), " edited"}));
    FEval.NotifyCellChanged(0, col, r);
  }

  // Every formula's result against the formula evaluated alone, outside a
  // pass, from the same precedents.
  bool Compare(const std::string& AWhat) {
    EXPECT_FALSE(TLookupCache::PassOpen());
    std::vector<std::pair<int32_t, int32_t>> formulas;
    Sheet().Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() == cvkFormula) formulas.emplace_back(ACol, ARow);
    });
    for (const auto& [col, row] : formulas) {
      const TCellView view = Sheet().FindCell(col, row);
      const std::string formula = U8(view.Formula());
      const std::string kept = view.HasCachedValue() ? ExactText(view.CachedValue()) : "<none>";
      const std::string plain = ExactText(FEval.EvaluateCell(0, col, row));
      if (kept == plain) continue;
      std::ostringstream report;
      report << "seed " << FSeed << ", after: " << AWhat << "\n" << U8(TCellAddress::Create(col, row).ToA1())
             << " " << formula << ": pass " << kept << ", plain " << plain << "\nedits:\n";
      for (const std::string& edit : FLog) report << "  " << edit << "\n";
      ADD_FAILURE() << report.str();
      return false;
    }
    return true;
  }

  uint64_t FSeed;
  std::mt19937_64 FRng;
  int32_t FRows;
  int FFormulaPercent;
  TWorkbook FBook;
  TFormulaEvaluator FEval{&FBook};
  std::vector<std::string> FLog;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kReuseSeeds = 8;
#else
constexpr int kReuseSeeds = 60;
#endif

TEST(RecalcReuse, PassResultsEqualThePlainComputationOverRandomEdits) {
  const int seeds = EnvInt("CORVANITE_DIFF_SEEDS", kReuseSeeds);
  const int first = EnvInt("CORVANITE_DIFF_FIRST_SEED", 1);
  for (int seed = first; seed < first + seeds; ++seed) {
    TReuseRun run(static_cast<uint64_t>(seed), 80, 60);
    if (!run.Run()) break;
  }
}

// Ranges longer than the rows between the checkpoints later passes go on
// from: edits anywhere must reach every state kept beyond them.
TEST(RecalcReuse, PassResultsOverLongRangesEqualThePlainComputation) {
  const int seeds = std::max(1, EnvInt("CORVANITE_DIFF_SEEDS", kReuseSeeds) / 4);
  const int first = EnvInt("CORVANITE_DIFF_FIRST_SEED", 1);
  for (int seed = first; seed < first + seeds; ++seed) {
    TReuseRun run(static_cast<uint64_t>(seed), 700, 8);
    if (!run.Run()) break;
  }
}

}  // namespace
}  // namespace corvanite::test
