// Seeded random sheets of the shapes the evaluator computes its quick way
// (arithmetic of numbers, cells, numeric calls and IF, running sums down a
// column, calls whose arguments are literals, cells, ranges and such
// arithmetic, calls inside chains of operators), mixed with
// what must leave them to the general way: texts, logicals, blanks, errors,
// formulas read before they are computed, division by zero, overflow,
// circular references, INDIRECT and OFFSET, spills (and results that spill
// or not as their input changes), sparklines on formula cells and made by
// SPARKLINE, a fixed array formula, and lookups into those
// columns (formulas, texts in either case, wildcards, errors and blanks in
// the searched cells, changed under them; in some seeds one lookup nearly all
// the way down). Two workbooks of the same
// contents, one evaluator with its quick ways and one without, are calculated
// and changed alike: every cell must hold the same result to the bit.
//
// CORVANITE_QUICK_SEEDS sets the number of seeds (default 30, 8 under the
// sanitizers) and
// CORVANITE_QUICK_FIRST_SEED the first one.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.ArrayFormulas.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "EvalFixture.h"
#include "EvaluatorTestAccess.h"

namespace corvanite::test {
namespace {

// Past the running walks' checkpoint row (256).
constexpr int32_t kQuickRows = 300;
constexpr int32_t kQuickCols = 7;
constexpr int kQuickEdits = 24;

// A value as stored, to the bit.
std::string Exact(const TCellValue& AValue) {
  std::ostringstream out;
  out << static_cast<int>(AValue.Kind) << ':';
  switch (AValue.Kind) {
    case cvkNumber: {
      uint64_t bits = 0;
      std::memcpy(&bits, &AValue.Number, sizeof bits);
      out << std::hex << bits;
      break;
    }
    case cvkBoolean: out << AValue.BooleanValue; break;
    case cvkError: out << static_cast<int>(AValue.ErrorCode); break;
    default: out << U8(AValue.Text) << U8(AValue.Formula); break;
  }
  return out.str();
}

// Every cell of the area: its content, its result and what spills into it.
std::vector<std::string> Results(const TWorksheet& ASheet) {
  std::vector<std::string> out;
  for (int32_t r = 1; r <= kQuickRows + 2; ++r)
    for (int32_t c = 1; c <= kQuickCols + 1; ++c) {
      const TCellView view = ASheet.FindCell(c, r);
      std::string text = U8(TCellAddress::Create(c, r).ToA1()) + " " + Exact(view.Value());
      if (view.Kind() == cvkFormula) text += " -> " + (view.HasCachedValue() ? Exact(view.CachedValue()) : "none");
      if (const TCellValue* spilled = ASheet.Spills().FindValue(c, r)) text += " spill " + Exact(*spilled);
      if (const TSparklineData& sparkline = view.Sparkline(); sparkline.Kind != spkNone)
        text += " sparkline " + std::to_string(sparkline.Kind) + "/" + std::to_string(sparkline.Values.size());
      out.push_back(std::move(text));
    }
  return out;
}

class TQuickRun {
 public:
  explicit TQuickRun(uint64_t ASeed)
      : FSeed(ASeed),
        FRng(ASeed),
        FDynamic(ASeed % 3 == 0),
        FSpills(ASeed % 5 == 0),
        FErrors(ASeed % 4 == 1),
        FSparklines(ASeed % 7 == 3),
        FArrays(ASeed % 7 == 1),
        FOneLookup(ASeed % 8 == 6) {
    TEvaluatorTestAccess::SetQuickWays(FGeneral, false);
    // Results stored under each kind of change handler: the workbook's own
    // (which reads neither cell), one that sees both cells, and none.
    if (ASeed % 6 == 2) {
      Listen(FQuickBook, FQuickEvents);
      Listen(FGeneralBook, FGeneralEvents);
    } else if (ASeed % 6 == 5) {
      FQuickBook.GetSheet(0)->OnChange = nullptr;
      FGeneralBook.GetSheet(0)->OnChange = nullptr;
    }
  }

  bool Run() {
    for (int32_t r = 1; r <= kQuickRows; ++r)
      for (int32_t c = 1; c <= kQuickCols; ++c) Put(c, r, Content(c, r));
    if (FSpills) Put(kQuickCols + 1, 1, "=SEQUENCE(3)");
    if (FArrays) {
      Put(kQuickCols + 1, 10, "=C10:C11+1");
      for (TWorkbook* book : {&FQuickBook, &FGeneralBook})
        book->GetSheet(0)->ArrayFormulas().Add(TCellRange::Create(kQuickCols + 1, 10, kQuickCols + 1, 11));
    }
    FQuickEval.RecalculateAll();
    FGeneral.RecalculateAll();
    if (!Same("full recalculation")) return false;
    for (int step = 0; step < kQuickEdits; ++step) {
      // Rows near the top, near the checkpoint row and anywhere.
      int32_t row = Chance(30) ? 1 + Pick(20) : Chance(30) ? 250 + Pick(12) : 1 + Pick(kQuickRows);
      int32_t col = 1 + Pick(kQuickCols);
      std::string content = Chance(15) ? "" : Content(col, row);
      // With spills about, every fourth edit turns the results that read A1
      // from spills to single values or back (and moves every running sum).
      if (FSpills && step % 4 == 0) {
        row = 1;
        col = 1;
        content = step % 8 == 0 ? "9" : "1";
      }
      Put(col, row, content);
      std::string what = U8(TCellAddress::Create(col, row).ToA1()) + " := " + (content.empty() ? "<cleared>" : content);
      if (Chance(10)) {
        FQuickEval.RecalculateAll();
        FGeneral.RecalculateAll();
        what += ", full recalculation";
      } else {
        FQuickEval.NotifyCellChanged(0, col, row);
        FGeneral.NotifyCellChanged(0, col, row);
      }
      FLog.push_back(what);
      if (!Same(what)) return false;
    }
    return true;
  }

 private:
  int Pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(FRng); }
  bool Chance(int APercent) { return Pick(100) < APercent; }

  // A value: numbers (fractions, signed zeros, huge ones), texts, logicals,
  // errors (rare but in some seeds: an error ends every running sum below
  // it); "" for a blank.
  std::string Value() {
    if (!FErrors && Chance(97)) return Chance(80) ? std::to_string(Pick(10)) : "";
    const int roll = Pick(100);
    if (roll < 45) return std::to_string(Pick(10));
    if (roll < 55) return std::to_string(Pick(9)) + ".125";
    if (roll < 58) return Chance(50) ? "1E308" : "-1E308";
    if (roll < 60) return "-0";
    if (roll < 65) return "\"t\"";
    if (roll < 70) return "TRUE";
    if (roll < 75) return "#N/A";
    if (roll < 78) return "0.1";
    return "";
  }

  // The content of a cell: "=..." for a formula, a value, "" for a blank.
  std::string Content(int32_t ACol, int32_t ARow) {
    const std::string r = std::to_string(ARow);
    const std::string up = std::to_string(ARow > 1 ? ARow - 1 : 1);
    // Seeds of one lookup down its column keep what it reads free of cycles,
    // which would leave the lookups to be computed after them, one by one.
    if (FOneLookup) {
      const int roll = Pick(100);
      switch (ACol) {
        case 1: return Value();
        case 2: return roll < 85 ? "=SUM($A$1:A" + r + ")" : Value();
        case 3:
          if (roll < 45) return ARow == 1 ? "=A1*2+1" : "=C" + up + "+A" + r;
          if (roll < 60) return "=A" + r + "*2+1";
          if (roll < 70) return "=A" + r + "/D" + r;
          return Value();
        case 5: return roll < 50 ? "=C" + r + "*0.5" : "";
        default: break;
      }
    }
    switch (ACol) {
      case 1: {  // values summed down, now and then a formula
        const int roll = Pick(100);
        if (roll < 8) return "=D" + r + "*2";
        if (roll < 12 && FErrors) return "=1/D" + r;
        if (roll < 14) return "=C" + r + "+1";
        return Value();
      }
      case 2: {  // running sums
        const int roll = Pick(100);
        if (roll < 80) return "=SUM($A$1:A" + r + ")";
        if (roll < 84) return "=SUM($A$3:A" + r + ")";
        if (roll < 87) return "=SUM(A$1:A" + r + ")";
        if (roll < 89) return "=SUM($A$1:A" + std::to_string(ARow + 1) + ")";
        if (roll < 91) return "=SUM($A$1:B" + r + ")";
        if (roll < 93) return "=SUM($B$1:B" + up + ")";
        if (roll < 95) return "=SUM($A$1:A" + r + ",1)";
        return Value();
      }
      case 3: {  // arithmetic
        const int roll = Pick(100);
        if (ARow == 1 && roll < 45) return "=A1*2+1";
        if (roll < 45) return "=C" + up + "+A" + r;
        if (roll < 60) return "=A" + r + "*2+1";
        if (roll < 68) return "=A" + r + "/D" + r;
        if (roll < 75) return "=B" + r + "-A" + r + "*0.5";
        if (roll < 77) return "=C" + r + "+1";
        if (roll < 80) return "=E" + r + "+1";
        if (roll < 82) return "=A" + r + "*1E300*1E300";
        if (roll < 84) return "=(A" + r + "-D" + r + ")/(D" + r + "+0.5)";
        if (roll < 86) return "=5";
        if (roll < 88) return "=D" + r;
        if (roll < 92) return "=MOD(E" + r + ",4)+ABS(D" + r + ")";
        if (roll < 94) return "=ROUND(A" + r + "/D" + r + ",2)";
        if (roll < 96) return "=SQRT(A" + r + "-5)*2";
        return Value();
      }
      case 4: {  // divisors: zeros, texts and blanks among them
        const int roll = Pick(100);
        if (roll < 60) return std::to_string(Pick(4));
        if (roll < 68) return "\"t\"";
    if (roll < 70) return "\"T\"";
        if (roll < 75) return "=C" + r + "*0";
        return "";
      }
      case 5: {  // readers of the others, dynamic ones in some seeds
        const int roll = Pick(100);
        if (roll < 35) return "=C" + r + "*0.5";
        if (roll < 60) return "=SUM(D$1:D" + r + ")";
        if (roll < 65) return "=C" + r;
        if (FDynamic && roll < 72) return "=INDIRECT(\"A" + r + "\")+1";
        if (FDynamic && roll < 78) return "=OFFSET(A" + r + ",0,2)";
        if (FSparklines && roll < 84) return "=SPARKLINE(A" + r + ":D" + r + ")";
        if (FSpills && roll < 90) return "=IF($A$1>5,SEQUENCE(2),A" + r + "*2)";
        return "";
      }
      case 6: {  // a second running sum over the arithmetic
        const int roll = Pick(100);
        if (roll < 70) return "=SUM($C$1:C" + r + ")";
        if (roll < 80) return "=F" + up + "+B" + r;
        if (roll < 86) return "=ROUND(C" + r + ",1)*2+MOD(A" + r + ",3)";
        if (roll < 88) return "=IF(A" + r + ">5,B" + r + ",C" + r + ")";
        if (roll < 90) return "=IF(D" + r + "<>0,A" + r + "/D" + r + ",MOD(A" + r + ",3))";
        if (roll < 91) return "=IF(A" + r + "<=D" + r + ",1)";
        if (roll < 93) return "=IF(C" + r + ",A" + r + "*2,IF(D" + r + ">=2,B" + r + ",-1))";
        if (roll < 95) return "=IF(A" + r + "=D" + r + ",ABS(C" + r + "),0)+1";
        return Value();
      }
      default: {  // lookups into the columns above
        const int roll = Pick(100);
        // In some seeds nearly one formula down the column: long runs of one tree.
        if (FOneLookup && roll < 95)
          return roll < 90 ? "=VLOOKUP(MOD(A" + r + ",10),$A$1:$C$300,3,FALSE)" : "=MATCH(A" + r + "+1,$B$1:$B$300,0)";
        if (roll < 25) return "=VLOOKUP(MOD(A" + r + ",10),$A$1:$C$300,3,FALSE)";
        if (roll < 40) return "=MATCH(D" + r + ",$D$1:$D$300,0)";
        if (roll < 50) return "=MATCH(\"T\",$D$1:$D$300,0)";
        if (roll < 58) return "=MATCH(\"t*\",$A$1:$A$300,0)";
        if (roll < 64) return "=VLOOKUP(\"?\",$D$1:$E$300,2,FALSE)";
        if (roll < 72) return "=XLOOKUP(C" + r + ",$C$1:$C$300,$A$1:$A$300)";
        if (roll < 80) return "=MATCH(A" + r + "+1,$B$1:$B$300,0)";
        if (roll < 86) return "=VLOOKUP(A" + r + ",$A$1:$B$300,2,TRUE)";
        if (roll < 90) return "=VLOOKUP(MOD(A" + r + ",10)+1,$A$1:$C$300,3,FALSE)";
        if (roll < 93) return "=VLOOKUP(D" + r + "&\"\",$D$1:$E$300,2,FALSE)";
        if (roll < 95) return "=REPT(\"x\",MOD(A" + r + ",3))";
        if (roll < 97) return "=MOD(A" + r + ",D" + r + ")";
        return Value();
      }
    }
  }

  // Each change event: where, and the cell before and after.
  static void Listen(TWorkbook& ABook, std::vector<std::string>& AEvents) {
    ABook.GetSheet(0)->OnChange = [&AEvents](TObject*, const TCellAddress& AAt, const TCell& AOld,
                                             const TCell& ANew) {
      const auto shown = [](const TCell& ACell) {
        return Exact(ACell.Value) + (ACell.HasCachedValue ? " -> " + Exact(ACell.CachedValue) : "");
      };
      AEvents.push_back(U8(AAt.ToA1()) + " " + shown(AOld) + " => " + shown(ANew));
    };
  }

  void Put(int32_t ACol, int32_t ARow, const std::string& AContent) {
    const bool sparkline = FSparklines && Chance(20);
    for (TWorkbook* book : {&FQuickBook, &FGeneralBook}) {
      TWorksheet& sheet = *book->GetSheet(0);
      const TCellAddress at = TCellAddress::Create(ACol, ARow);
      if (AContent.empty()) {
        sheet.ClearCell(at);
        continue;
      }
      TCell cell;
      if (AContent[0] == '=') {
        cell.Value = TCellValue::FromFormula(U16(AContent));
        // Some formula cells carry a sparkline of their own.
        if (sparkline) {
          cell.Sparkline.Kind = spkColumn;
          cell.Sparkline.Values = {1, 2};
        }
      } else if (AContent == "\"t\"" || AContent == "\"T\"") {
        cell.Value = TCellValue::FromText(AContent == "\"t\"" ? u"t" : u"T");
      } else if (AContent == "TRUE") {
        cell.Value = TCellValue::FromBoolean(true);
      } else if (AContent == "#N/A") {
        cell.Value = TCellValue::FromError(ceNA);
      } else {
        cell.Value = TCellValue::FromNumber(std::stod(AContent));
      }
      sheet.SetCell(at, cell);
    }
  }

  bool Same(const std::string& AWhat) {
    const std::vector<std::string> quick = Results(*FQuickBook.GetSheet(0));
    const std::vector<std::string> general = Results(*FGeneralBook.GetSheet(0));
    if (quick == general && FQuickEval.FunctionCallCount() == FGeneral.FunctionCallCount() &&
        FQuickEvents == FGeneralEvents)
      return true;
    std::ostringstream report;
    report << "seed " << FSeed << ", after " << AWhat << "\nedits:\n";
    for (const std::string& edit : FLog) report << "  " << edit << "\n";
    report << "function calls " << FQuickEval.FunctionCallCount() << " quick, " << FGeneral.FunctionCallCount()
           << " general\n";
    for (size_t i = 0; i < quick.size() && i < general.size(); ++i)
      if (quick[i] != general[i]) report << "  quick   " << quick[i] << "\n  general " << general[i] << "\n";
    report << "change events " << FQuickEvents.size() << " quick, " << FGeneralEvents.size() << " general\n";
    for (size_t i = 0; i < FQuickEvents.size() && i < FGeneralEvents.size(); ++i)
      if (FQuickEvents[i] != FGeneralEvents[i]) {
        report << "  quick   " << FQuickEvents[i] << "\n  general " << FGeneralEvents[i] << "\n";
        break;
      }
    ADD_FAILURE() << report.str();
    return false;
  }

  uint64_t FSeed;
  std::mt19937_64 FRng;
  bool FDynamic;
  bool FSpills;
  bool FErrors;
  bool FSparklines;
  bool FArrays;
  bool FOneLookup;
  TWorkbook FQuickBook;
  TWorkbook FGeneralBook;
  TFormulaEvaluator FQuickEval{&FQuickBook};
  TFormulaEvaluator FGeneral{&FGeneralBook};
  std::vector<std::string> FLog;
  std::vector<std::string> FQuickEvents;
  std::vector<std::string> FGeneralEvents;
};

TEST(QuickRecalc, QuickWaysGiveWhatTheGeneralWayGives) {
#if defined(__SANITIZE_ADDRESS__)
  const int seeds = EnvInt("CORVANITE_QUICK_SEEDS", 8);
#else
  const int seeds = EnvInt("CORVANITE_QUICK_SEEDS", 30);
#endif
  const int first = EnvInt("CORVANITE_QUICK_FIRST_SEED", 1);
  for (int seed = first; seed < first + seeds; ++seed) {
    TQuickRun run(static_cast<uint64_t>(seed));
    if (!run.Run()) break;
  }
}

// Seeds past the default run that once found a fault: 515 computes on
// demand, while a lookup's index reads its cells, a formula whose spill
// ends the pass's indexes.
TEST(QuickRecalc, SeedsThatFoundFaults) {
  for (const uint64_t seed : {515u}) {
    TQuickRun run(seed);
    if (!run.Run()) break;
  }
}

// Chains of cells computed on demand, each link a call inside an operator
// chain reading the next cell: short ones compute fully, alike; long ones
// end in #VALUE! at the nesting limit (where the stack runs short depends on
// the frames each way takes, so only the first cell is compared), and
// compute alike from the far end.
TEST(QuickRecalc, OnDemandCallChainsEndAlike) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's frames are far larger: a short chain that still fits.
  constexpr int32_t kShort = 40;
#else
  constexpr int32_t kShort = 150;
#endif
  for (const int32_t length : {kShort, 30000}) {
    TWorkbook quickBook;
    TWorkbook generalBook;
    TFormulaEvaluator quick(&quickBook);
    TFormulaEvaluator general(&generalBook);
    TEvaluatorTestAccess::SetQuickWays(general, false);
    for (TWorkbook* book : {&quickBook, &generalBook}) {
      TWorksheet& sheet = *book->GetSheet(0);
      for (int32_t r = 1; r < length; ++r) {
        const std::u16string next = U16(std::to_string(r + 1));
        TCell cell;
        cell.Value = TCellValue::FromFormula(r % 2 == 0 ? u"=MOD(A" + next + u",100000)+1"
                                                        : u"=2*ABS(A" + next + u")-A" + next + u"+1");
        sheet.SetCell(TCellAddress::Create(1, r), cell);
      }
      TCell last;
      last.Value = TCellValue::FromNumber(1);
      sheet.SetCell(TCellAddress::Create(1, length), last);
    }
    const auto same = [&](int32_t ARow) {
      return Exact(quick.EvaluateCell(0, 1, ARow)) == Exact(general.EvaluateCell(0, 1, ARow));
    };
    const bool deep = length > 1000;
    const std::string first = Exact(general.EvaluateCell(0, 1, 1));
    EXPECT_EQ(Exact(quick.EvaluateCell(0, 1, 1)), first) << length;
    EXPECT_EQ(first, Exact(deep ? TCellValue::FromError(ceValue) : TCellValue::FromNumber(length))) << length;
    if (!deep) {
      EXPECT_EQ(quick.FunctionCallCount(), general.FunctionCallCount());
    }
    for (int32_t r = length - 1; r >= 1; --r)
      if (!same(r)) {
        ADD_FAILURE() << "length " << length << ", row " << r;
        break;
      }
  }
}

}  // namespace
}  // namespace corvanite::test
