// Seeded random workbooks and random edits. After every edit, followed by
// the engine's incremental path, each cell must show what a fresh workbook of
// the same contents shows after a full recalculation, and after a second one.
// The formulas read whole columns and rows, filter, take SUMPRODUCT over
// both sheets, and the edits include row and column insertion, deletion and
// moves, sheet moves and deletions (through the undo commands, now and then
// undone) and sheet renames.
//
// Four configurations run: with and without OFFSET and INDIRECT (whose
// precedents are found only as they are evaluated), each over a small dense
// grid and over a wide sparse sheet (where edits outside the used area move
// its bounds). CORVANITE_DIFF_SEEDS sets the number of seeds of each
// configuration (default 150, 20 under the sanitizers),
// CORVANITE_DIFF_FIRST_SEED the first one (to repeat a failure by hand),
// CORVANITE_DIFF_CONFIG runs one configuration alone (0 to 3: dynamic
// references off or on, times the dense or the sparse layout) and
// CORVANITE_DIFF_MAX_FAILURES the failing seeds reported before it stops (3);
// CORVANITE_DIFF_DUMP=1 prints both workbooks of a difference and
// CORVANITE_DIFF_WHOLE_SPILLS=1 adds formulas that spill what they read of
// whole columns (the columns themselves, or filtered).

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.SpillMap.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "EvalFixture.h"

namespace corvanite::test {
namespace {

constexpr int kStepsPerSeed = 24;

// What a run generates: the layout of the two sheets and the kinds of formulas.
struct TDiffConfig {
  const char* Name = "dense, dynamic";
  int Cols = 6;
  int Rows = 8;
  int EmptyPercent = 35;  // cells left empty when the sheets are filled
  bool Dynamic = true;    // OFFSET and INDIRECT
  bool WholeSpills = false;
};

const TDiffConfig& DiffConfig(int AIndex) {
  static const TDiffConfig configs[4] = {
      {"dense, static", 6, 8, 35, false, false},
      {"dense, dynamic", 6, 8, 35, true, false},
      {"sparse, static", 18, 36, 88, false, false},
      {"sparse, dynamic", 18, 36, 88, true, false},
  };
  return configs[AIndex];
}

// Formula texts over two sheets.
class TFormulaGen {
 public:
  TFormulaGen(uint64_t ASeed, const TDiffConfig& AConfig)
      : FRng(ASeed), FCols(AConfig.Cols), FRows(AConfig.Rows), FDynamicReferences(AConfig.Dynamic),
        FWholeSpills(AConfig.WholeSpills) {}

  int Pick(int ACount) { return std::uniform_int_distribution<int>(0, ACount - 1)(FRng); }
  bool Chance(int APercent) { return Pick(100) < APercent; }

  std::string ColName(int ACol) {
    std::string out;
    for (int c = ACol; c > 0; c = (c - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    return out;
  }
  std::string Sheet() {
    if (!Chance(25)) return "";
    return Chance(50) ? "Sheet2!" : "Sheet1!";
  }
  // Either sheet, always named.
  std::string NamedSheet() { return Chance(50) ? "Sheet2!" : "Sheet1!"; }
  std::string Cell(bool AAbsolute = false) {
    std::string out = AAbsolute ? "$" : "";
    out += ColName(1 + Pick(FCols));
    if (AAbsolute) out += '$';
    out += std::to_string(1 + Pick(FRows));
    return out;
  }
  // AWhole: now and then a whole column (read by functions, never spilled).
  std::string Range(bool AWhole = false) {
    const int c1 = 1 + Pick(FCols);
    const int r1 = 1 + Pick(FRows);
    const int c2 = std::min(FCols, c1 + Pick(3));
    const int r2 = std::min(FRows, r1 + Pick(4));
    if (AWhole && Chance(5)) return ColName(c1) + ":" + ColName(c2);
    return ColName(c1) + std::to_string(r1) + ":" + ColName(c2) + std::to_string(r2);
  }
  // Whole columns or whole rows.
  std::string Whole() {
    if (Chance(50)) {
      const int c = 1 + Pick(FCols);
      return ColName(c) + ":" + ColName(std::min(FCols, c + Pick(2)));
    }
    const int r = 1 + Pick(FRows);
    return std::to_string(r) + ":" + std::to_string(std::min(FRows, r + Pick(2)));
  }
  std::string WholeColumn() {
    const std::string column = ColName(1 + Pick(FCols));
    return column + ":" + column;
  }
  // A column of ALength cells starting at the row given.
  std::string Column(int ACol, int ARow, int ALength) {
    return ColName(ACol) + std::to_string(ARow) + ":" + ColName(ACol) + std::to_string(ARow + ALength - 1);
  }
  std::string Number() { return std::to_string(Pick(10)); }

  std::string Expr(int ADepth) {
    if (ADepth <= 0 || Chance(25)) {
      switch (Pick(4)) {
        case 0: return Number();
        case 1: return Sheet() + Cell();
        case 2: return Cell();
        default: return Pick(2) == 0 ? "N1" : Cell();
      }
    }
    const int d = ADepth - 1;
    const int length = 1 + Pick(4);
    const int row = 1 + Pick(FRows - length + 1);
    switch (Pick(38)) {
      case 0: return "(" + Expr(d) + "+" + Expr(d) + ")";
      case 1: return "(" + Expr(d) + "-" + Expr(d) + ")";
      case 2: return Expr(d) + "*" + Expr(d);
      case 3: return "(" + Expr(d) + "/" + Expr(d) + ")";
      case 4: return "(" + Expr(d) + ">" + Expr(d) + ")";
      case 5: return "SUM(" + Sheet() + Range(true) + ")";
      case 6: return "AVERAGE(" + Sheet() + Range() + ")";
      case 7: return "MIN(" + Sheet() + Range() + "," + Expr(d) + ")";
      case 8: return "MAX(" + Range() + ")";
      case 9: return "IF(" + Expr(d) + ">" + Number() + "," + Expr(d) + "," + Expr(d) + ")";
      case 10: return "IFERROR(" + Expr(d) + "," + Number() + ")";
      case 11: return "INDEX(" + Sheet() + Range() + "," + std::to_string(1 + Pick(2)) + "," + std::to_string(1 + Pick(2)) + ")";
      case 12: return "MATCH(" + Number() + "," + Column(1 + Pick(FCols), row, length) + ",0)";
      case 13: return "VLOOKUP(" + Number() + "," + Sheet() + Range() + "," + std::to_string(1 + Pick(2)) + ",FALSE)";
      case 14: {
        const int c1 = 1 + Pick(FCols);
        const int c2 = 1 + Pick(FCols);
        return "SUMIFS(" + Column(c1, row, length) + "," + Column(c2, row, length) + ",\">" + Number() + "\")";
      }
      case 15: return "COUNTIF(" + Sheet() + Range(true) + ",\"<" + Number() + "\")";
      case 16: return "CHOOSE(" + std::to_string(1 + Pick(2)) + "," + Expr(d) + "," + Expr(d) + ")";
      case 17: return "LET(x," + Expr(d) + ",x*2+" + Expr(d) + ")";
      case 18: return Chance(50) ? "N2" : "SUM(N3)";
      case 19:
        if (FDynamicReferences) return "OFFSET(" + Cell() + "," + std::to_string(Pick(3)) + "," + std::to_string(Pick(3)) + ")";
        return Expr(d);
      case 20:
        if (FDynamicReferences) return "INDIRECT(\"" + Sheet() + Cell() + "\")";
        return Expr(d);
      case 21: {
        const std::string whole = Whole();
        return "SUMPRODUCT((" + whole + ">" + Number() + ")*" + whole + ")";
      }
      case 22: return "MAX(IF(" + Sheet() + Whole() + ">" + Number() + ",1,0))";
      case 23: {
        const std::string whole = Whole();
        if (Chance(50)) return "MAX(IF(" + whole + "<>\"\",ROW(" + whole + ")))";
        return std::string(Chance(50) ? "SUM(ROW(" : "SUM(COLUMN(") + Range() + ")*" + Expr(d) + ")";
      }
      case 24: return "COUNTIF(" + Whole() + ",\"\")";
      case 25: return "INDEX(" + Whole() + "*2," + std::to_string(1 + Pick(FRows)) + ",1)";
      case 26: {
        const std::string column = ColName(1 + Pick(FCols));
        const std::string whole = column + ":" + column;
        return "SUMPRODUCT(--(" + whole + ">" + Expr(d) + "),ROW(" + whole + "))";
      }
      case 27:
        if (FDynamicReferences)
          return "SUMPRODUCT(SUBTOTAL(9,OFFSET(" + Cell() + ",ROW(" + Column(1, 1, length) + ")-1," + std::to_string(Pick(3)) + ")))";
        return Expr(d);
      case 28:
        if (FDynamicReferences)
          return "SUM(N(INDIRECT({\"" + Cell() + "\",\"" + Sheet() + Cell() + "\"})),COUNTIF(OFFSET(" + Cell() + ",{0,1},0,2),\">" + Number() + "\"))";
        return Expr(d);
      case 29: {
        // SUMPRODUCT over both sheets, of columns or whole columns.
        if (Chance(30)) return "SUMPRODUCT(" + NamedSheet() + WholeColumn() + "," + NamedSheet() + WholeColumn() + ")";
        return "SUMPRODUCT(" + NamedSheet() + Column(1 + Pick(FCols), row, length) + "," + NamedSheet() +
               Column(1 + Pick(FCols), row, length) + ")";
      }
      case 30: {
        const std::string sheet = NamedSheet();
        const std::string whole = WholeColumn();
        return "SUMPRODUCT((" + sheet + whole + ">" + Number() + ")*" + NamedSheet() + WholeColumn() + ")";
      }
      case 31: {
        // A filter read by a function: over a whole column (the condition
        // holds for no empty cell) or a block of another sheet.
        const std::string outer = Chance(50) ? "SUM(" : (Chance(50) ? "ROWS(" : "COUNT(");
        if (Chance(50)) {
          const std::string sheet = Sheet();
          const std::string whole = WholeColumn();
          return outer + "FILTER(" + sheet + whole + "," + sheet + whole + ">" + Number() + ",0))";
        }
        const int col = 1 + Pick(FCols);
        const std::string sheet = NamedSheet();
        return outer + "FILTER(" + sheet + Column(col, row, length) + "," + sheet + Column(col, row, length) + ">" +
               Number() + ",0))";
      }
      case 32: return "MATCH(" + Number() + "," + Sheet() + WholeColumn() + ",0)";
      case 33: return "INDEX(" + Sheet() + WholeColumn() + "," + std::to_string(1 + Pick(FRows)) + ")";
      case 34: return "COUNTA(" + Sheet() + WholeColumn() + ")";
      case 35: {
        const std::string sheet = Sheet();
        return "SUMIFS(" + sheet + WholeColumn() + "," + sheet + WholeColumn() + ",\">" + Number() + "\")";
      }
      case 36: return "IFERROR(SUMPRODUCT(" + NamedSheet() + Column(1 + Pick(FCols), row, length) + "," +
                      NamedSheet() + Column(1 + Pick(FCols), row, length) + "),-1)";
      default: return Expr(d);
    }
  }

  // A formula; some give arrays that spill.
  std::string Formula() {
    const int length = 1 + Pick(4);
    const int row = 1 + Pick(FRows - length + 1);
    switch (Pick(13)) {
      case 0: return "=SEQUENCE(" + std::to_string(1 + Pick(3)) + "," + std::to_string(1 + Pick(2)) + ")";
      case 1: {
        const int col = 1 + Pick(FCols);
        return "=FILTER(" + Column(col, row, length) + "," + Column(col, row, length) + ">" + Number() + ",\"none\")";
      }
      case 2: return "=" + Sheet() + Range();
      case 3: {
        // Several columns of a sheet filtered by one of them; or (with the
        // whole-column spills) a whole column, whose empty rest the condition
        // leaves out.
        const std::string sheet = Sheet();
        if (FWholeSpills && Chance(40)) {
          const std::string whole = WholeColumn();
          return "=FILTER(" + sheet + whole + "," + sheet + whole + ">" + Number() + ",\"none\")";
        }
        const int c1 = 1 + Pick(FCols);
        const int c2 = std::min(FCols, c1 + Pick(3));
        return "=FILTER(" + sheet + ColName(c1) + std::to_string(row) + ":" + ColName(c2) +
               std::to_string(row + length - 1) + "," + sheet + Column(1 + Pick(FCols), row, length) + ">" + Number() +
               ",\"none\")";
      }
      case 4:
        if (FWholeSpills) {
          const std::string whole = Sheet() + WholeColumn();
          switch (Pick(3)) {
            case 0: return "=" + whole;
            case 1: return "=" + whole + "*2";
            default: return "=IF(" + whole + ">" + Number() + ",1,0)";
          }
        }
        return "=" + Expr(3);
      default: return "=" + Expr(3);
    }
  }

 private:
  std::mt19937_64 FRng;

 public:
  const int FCols;
  const int FRows;
  // OFFSET and INDIRECT (their precedents are found as they are evaluated).
  const bool FDynamicReferences;
  const bool FWholeSpills;
};

void SetCellValue(TWorksheet& ASheet, int32_t ACol, int32_t ARow, const TCellValue& AValue) {
  TCell cell;
  cell.Value = AValue;
  ASheet.SetCell(TCellAddress::Create(ACol, ARow), cell);
}

void DefineNames(TWorkbook& ABook) {
  ABook.SetNamedFormula(u"N1", u"=Sheet1!$A$1+1");
  ABook.SetNamedFormula(u"N2", u"=SUM(Sheet2!$A$1:$B$3)");
  ABook.SetNamedFormula(u"N3", u"=Sheet1!$B$2:$C$4");
}

// What every cell of the area shows: value, or formula and result, or what
// spills into it.
std::vector<std::string> Shown(const TWorkbook& ABook, int32_t ARows, int32_t ACols) {
  std::vector<std::string> out;
  for (int32_t s = 0; s < ABook.SheetCount(); ++s) {
    const TWorksheet& sheet = *ABook.GetSheet(s);
    for (int32_t r = 1; r <= ARows; ++r)
      for (int32_t c = 1; c <= ACols; ++c) {
        const TCellView view = sheet.FindCell(c, r);
        std::string text;
        if (view.Kind() == cvkFormula)
          text = U8(view.Value().Formula) + " -> " + (view.HasCachedValue() ? Show(view.CachedValue()) : "<none>");
        else if (view.Kind() != cvkEmpty)
          text = Show(view.Value());
        else if (const TCellValue* spilled = sheet.Spills().FindValue(c, r))
          text = "spill " + Show(*spilled);
        if (text.empty()) continue;
        out.push_back(U8(sheet.Name) + "!" + U8(TCellAddress::Create(c, r).ToA1()) + " " + text);
      }
  }
  return out;
}

// A new workbook holding the same sheets, cells and names, nothing computed.
void CopyContents(const TWorkbook& ASource, TWorkbook& ATarget) {
  ATarget.GetSheet(0)->Name = ASource.GetSheet(0)->Name;
  for (int32_t s = 1; s < ASource.SheetCount(); ++s) ATarget.AddSheet(ASource.GetSheet(s)->Name);
  for (const auto& [name, formula] : ASource.NamedFormulas()) ATarget.SetNamedFormula(name, formula);
  for (int32_t s = 0; s < ASource.SheetCount(); ++s) {
    TWorksheet& target = *ATarget.GetSheet(s);
    ASource.GetSheet(s)->Cells().ForEach([&](int32_t ACol, int32_t ARow, const TCellView& AView) {
      if (AView.Kind() != cvkEmpty) SetCellValue(target, ACol, ARow, AView.Value());
    });
  }
}

// What differs between the workbook as its evaluator left it and a fresh one
// of the same contents after one and after two full recalculations, over the
// sheets' first ARows by ACols cells; empty when all three agree.
std::string DifferenceFromFresh(const TWorkbook& ABook, int32_t ARows, int32_t ACols, bool ADump) {
  const std::vector<std::string> incremental = Shown(ABook, ARows, ACols);
  TWorkbook fresh;
  CopyContents(ABook, fresh);
  TFormulaEvaluator eval(&fresh);
  eval.RecalculateAll();
  const std::vector<std::string> full = Shown(fresh, ARows, ACols);
  eval.RecalculateAll();
  const std::vector<std::string> second = Shown(fresh, ARows, ACols);
  if (incremental == full && full == second) return {};
  std::ostringstream report;
  const auto diff = [&](const char* ATitle, const std::vector<std::string>& A, const std::vector<std::string>& B) {
    if (A == B) return;
    report << ATitle << ":\n";
    for (const std::string& line : A)
      if (std::find(B.begin(), B.end(), line) == B.end()) report << "  - " << line << "\n";
    for (const std::string& line : B)
      if (std::find(A.begin(), A.end(), line) == A.end()) report << "  + " << line << "\n";
  };
  if (ADump) {
    report << "incremental workbook:\n";
    for (const std::string& line : incremental) report << "  " << line << "\n";
    report << "fresh workbook after a full recalculation:\n";
    for (const std::string& line : full) report << "  " << line << "\n";
  }
  diff("incremental (-) against fresh full (+)", incremental, full);
  diff("first full (-) against second full (+)", full, second);
  return report.str();
}

class TDifferentialRun {
 public:
  TDifferentialRun(uint64_t ASeed, const TDiffConfig& AConfig)
      : FSeed(ASeed), FConfig(AConfig), FGen(ASeed, AConfig) {
    FBook.GetSheet(0)->Name = u"Sheet1";
    FBook.AddSheet(u"Sheet2");
    DefineNames(FBook);
  }

  // False, with the failure reported, at the first difference.
  bool Run() {
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t r = 1; r <= FConfig.Rows; ++r)
        for (int32_t c = 1; c <= FConfig.Cols; ++c) Fill(s, c, r);
    FEval.RecalculateAll();
    if (!Compare("initial full recalculation")) return false;
    for (int step = 0; step < kStepsPerSeed; ++step) {
      FBefore = Shown(FBook, ShownRows(), ShownCols());
      if (!Edit()) continue;
      if (!Compare(FLog.back())) return false;
    }
    return true;
  }

 private:
  [[nodiscard]] int32_t ShownRows() const { return FConfig.Rows + 6; }
  [[nodiscard]] int32_t ShownCols() const { return FConfig.Cols + 6; }

  TCellValue AnError() { return TCellValue::FromError(FGen.Chance(50) ? ceDiv0 : ceNA); }

  void Fill(int32_t ASheet, int32_t ACol, int32_t ARow) {
    TWorksheet& sheet = *FBook.GetSheet(ASheet);
    const int roll = FGen.Pick(100);
    const int empty = FConfig.EmptyPercent;
    const int rest = 100 - empty;  // numbers, texts, errors and formulas share what is not left empty
    if (roll < empty) return;
    if (roll < empty + rest * 38 / 100)
      SetCellValue(sheet, ACol, ARow, TCellValue::FromNumber(FGen.Pick(10)));
    else if (roll < empty + rest * 44 / 100)
      SetCellValue(sheet, ACol, ARow, TCellValue::FromText(u"t"));
    else if (roll < empty + rest * 47 / 100)
      SetCellValue(sheet, ACol, ARow, AnError());
    else
      SetCellValue(sheet, ACol, ARow, TCellValue::FromFormula(U16(FGen.Formula())));
  }

  // One random edit followed by the incremental path; false when nothing changed.
  bool Edit() {
    const int32_t s = FGen.Pick(FBook.SheetCount());
    // Now and then past the generated area, so the used area grows.
    const int32_t c = 1 + FGen.Pick(FConfig.Cols + (FGen.Chance(10) ? 4 : 0));
    const int32_t r = 1 + FGen.Pick(FConfig.Rows + (FGen.Chance(10) ? 4 : 0));
    TWorksheet& sheet = *FBook.GetSheet(s);
    const std::string at = U8(sheet.Name) + "!" + U8(TCellAddress::Create(c, r).ToA1());
    const int roll = FGen.Pick(100);
    if (roll < 27) {
      const int n = FGen.Pick(10);
      SetCellValue(sheet, c, r, TCellValue::FromNumber(n));
      FLog.push_back(at + " := " + std::to_string(n));
    } else if (roll < 30) {
      const TCellValue error = AnError();
      SetCellValue(sheet, c, r, error);
      FLog.push_back(at + " := " + Show(error));
    } else if (roll < 70) {
      const std::string formula = FGen.Formula();
      SetCellValue(sheet, c, r, TCellValue::FromFormula(U16(formula)));
      FLog.push_back(at + " := " + formula);
    } else if (roll < 85) {
      sheet.ClearCell(TCellAddress::Create(c, r));
      FLog.push_back(at + " cleared");
    } else {
      return Structural(s, c, r);
    }
    FEval.NotifyCellChanged(s, c, r);
    return true;
  }

  // Row and column insertion, deletion and moves through the undo commands,
  // the undo of the last of them, and sheet renames, each followed by a full
  // recalculation as the controls do.
  bool Structural(int32_t ASheet, int32_t ACol, int32_t ARow) {
    const std::string sheetName = U8(FBook.GetSheet(ASheet)->Name);
    const int32_t count = 1 + (FGen.Chance(25) ? FGen.Pick(3) : 0);
    const std::string counted = std::to_string(count) + " at ";
    const auto run = [&](IUndoCommandPtr ACommand, const std::string& AWhat) {
      FBook.UndoManager().ExecuteCommand(std::move(ACommand));
      FLog.push_back(sheetName + " " + AWhat);
    };
    switch (FGen.Pick(10)) {
      case 0:
        run(std::make_shared<TRowColShiftCommand>(&FBook, ASheet, true, false, ARow, count),
            "rows inserted: " + counted + std::to_string(ARow));
        break;
      case 1:
        run(std::make_shared<TRowColShiftCommand>(&FBook, ASheet, true, true, ARow, count),
            "rows deleted: " + counted + std::to_string(ARow));
        break;
      case 2:
        run(std::make_shared<TRowColShiftCommand>(&FBook, ASheet, false, false, ACol, count),
            "columns inserted: " + counted + std::to_string(ACol));
        break;
      case 3:
        run(std::make_shared<TRowColShiftCommand>(&FBook, ASheet, false, true, ACol, count),
            "columns deleted: " + counted + std::to_string(ACol));
        break;
      case 4: {
        const int32_t before = 1 + FGen.Pick(FConfig.Rows + 1);
        run(std::make_shared<TRowColMoveCommand>(&FBook, ASheet, true, ARow, count, before),
            "rows moved: " + counted + std::to_string(ARow) + " before " + std::to_string(before));
        break;
      }
      case 5: {
        const int32_t before = 1 + FGen.Pick(FConfig.Cols + 1);
        run(std::make_shared<TRowColMoveCommand>(&FBook, ASheet, false, ACol, count, before),
            "columns moved: " + counted + std::to_string(ACol) + " before " + std::to_string(before));
        break;
      }
      case 6:
        if (!FBook.UndoManager().CanUndo()) return false;
        FBook.UndoManager().Undo();
        FLog.push_back("the last row or column step undone");
        break;
      case 8:
        if (FBook.SheetCount() < 2) return false;
        run(std::make_shared<TSheetMoveCommand>(&FBook, ASheet, 1 - ASheet), "sheet moved to " + std::to_string(1 - ASheet));
        break;
      case 9:
        if (FBook.SheetCount() < 2 || FGen.Chance(50)) return false;
        run(std::make_shared<TSheetDeleteCommand>(&FBook, ASheet), "sheet deleted");
        break;
      default: {
        if (FBook.SheetCount() < 2) return false;
        TWorksheet& second = *FBook.GetSheet(1);
        second.Name = second.Name == u"Sheet2" ? u"Data" : u"Sheet2";
        FLog.push_back("second sheet renamed " + U8(second.Name));
        break;
      }
    }
    FEval.RecalculateAll();
    return true;
  }

  bool Compare(const std::string& AWhat) {
    const bool dump = std::getenv("CORVANITE_DIFF_DUMP") != nullptr;
    const std::string difference = DifferenceFromFresh(FBook, ShownRows(), ShownCols(), dump);
    if (difference.empty()) return true;
    std::ostringstream report;
    report << FConfig.Name << ", seed " << FSeed << ", after: " << AWhat << "\nedits:\n";
    for (const std::string& edit : FLog) report << "  " << edit << "\n";
    if (dump) {
      report << "incremental workbook before the last edit:\n";
      for (const std::string& line : FBefore) report << "  " << line << "\n";
    }
    ADD_FAILURE() << report.str() << difference;
    return false;
  }

  uint64_t FSeed;
  TDiffConfig FConfig;
  TFormulaGen FGen;
  TWorkbook FBook;
  TFormulaEvaluator FEval{&FBook};
  std::vector<std::string> FLog;
  std::vector<std::string> FBefore;  // what was shown before the last edit
};

// Fewer seeds by default under the sanitizers, which run it ten times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultSeeds = 20;
#else
constexpr int kDefaultSeeds = 150;
#endif

TEST(DifferentialRecalc, IncrementalAndFullRecalculationAgree) {
  const int seeds = EnvInt("CORVANITE_DIFF_SEEDS", kDefaultSeeds);
  const int first = EnvInt("CORVANITE_DIFF_FIRST_SEED", 1);
  const int only = EnvInt("CORVANITE_DIFF_CONFIG", -1);
  const int maxFailures = EnvInt("CORVANITE_DIFF_MAX_FAILURES", 3);
  const bool wholeSpills = EnvInt("CORVANITE_DIFF_WHOLE_SPILLS", 0) != 0;
  int failures = 0;
  for (int index = 0; index < 4; ++index) {
    if (only >= 0 && index != only) continue;
    TDiffConfig config = DiffConfig(index);
    config.WholeSpills = wholeSpills;
    for (int seed = first; seed < first + seeds && failures < maxFailures; ++seed) {
      TDifferentialRun run(static_cast<uint64_t>(seed), config);
      failures += !run.Run();
    }
  }
}

// Differences the random runs found, shrunk to the cells that show them: each
// edit goes through the incremental path and must leave what a fresh full
// recalculation gives.
struct TRecipeCell {
  const char* At;       // "Sheet1!N28"
  const char* Content;  // a formula, a number, an error value, "\"text\"", or "" to clear
};
struct TRecipe {
  const char* Name;
  std::vector<TRecipeCell> Cells;
  std::vector<TRecipeCell> Edits;
};

TCellValue RecipeValue(std::string_view AContent) {
  if (AContent.starts_with('=')) return TCellValue::FromFormula(U16(AContent));
  if (AContent.starts_with('"')) return TCellValue::FromText(U16(AContent.substr(1, AContent.size() - 2)));
  if (AContent == "#DIV/0!") return TCellValue::FromError(ceDiv0);
  if (AContent == "#N/A") return TCellValue::FromError(ceNA);
  if (AContent == "#VALUE!") return TCellValue::FromError(ceValue);
  return TCellValue::FromNumber(std::stod(std::string(AContent)));
}

// Writes the cell and gives its sheet index and place.
void PutRecipeCell(TWorkbook& ABook, const TRecipeCell& ACell, int32_t& ASheet, TCellAddress& AAddress) {
  const std::string_view at = ACell.At;
  const size_t bang = at.find('!');
  ASheet = ABook.IndexOfSheet(ABook.FindSheet(U16(at.substr(0, bang))));
  AAddress = TCellAddress::FromA1(U16(at.substr(bang + 1)));
  TWorksheet& sheet = *ABook.GetSheet(ASheet);
  if (*ACell.Content == '\0')
    sheet.ClearCell(AAddress);
  else
    SetCellValue(sheet, AAddress.Col, AAddress.Row, RecipeValue(ACell.Content));
}

TEST(DifferentialRecalc, ShrunkRecipesAgree) {
  const std::vector<TRecipe> recipes = {
      // SUMPRODUCT over ranges holding different errors: the first in the
      // arguments' reading order wins, however far the used area reaches.
      {"sumproduct errors, used area grown by an edit elsewhere",
       {{"Sheet1!N28", "#DIV/0!"},
        {"Sheet1!K8", "=HLOOKUP(MAX($F1:H7),E5:$J$6,1,FALSE)"},
        {"Data!Q6", "=SUMPRODUCT(Sheet1!N28:N32,Sheet1!K$4:K$8)"}},
       {{"Sheet1!I34", "#DIV/0!"}}},
      {"sumproduct errors, the later argument's error earlier in its range",
       {{"Sheet1!A3", "#N/A"}, {"Sheet1!B1", "#DIV/0!"}, {"Data!A1", "=SUMPRODUCT(Sheet1!A1:A3,Sheet1!B1:B3)"}},
       {{"Sheet1!C9", "1"}, {"Sheet1!C9", ""}}},
      {"sumproduct errors, whole columns",
       {{"Sheet1!A5", "#N/A"}, {"Sheet1!B2", "#DIV/0!"}, {"Data!A1", "=SUMPRODUCT(Sheet1!A:A,Sheet1!B:B)"}},
       {{"Sheet1!D40", "1"}, {"Sheet1!A5", "#VALUE!"}}},
      // A spill's readers computed while its anchor is read a cell that
      // reads a cell under evaluation (#CIRC! for a moment); a cell that
      // INDIRECT or OFFSET reads, read in that moment, must not keep it.
      {"a spill's readers computed early, read through INDIRECT",
       {{"Sheet1!K13", "=MAX(IF(C:C>3,1,0))"},
        {"Sheet1!L18", "=((MAX(IF(B:C<>\"\",ROW(B:C)))>INDEX(P32:R35,1,1))/MATCH(8,E10:E11,0))"},
        {"Sheet1!A23", "=B9:B11"},
        {"Sheet1!C32", "=(1+(MIN(I36:I36,O9)/8))"},
        {"Sheet1!I32", "5"},
        {"Sheet1!P32", "=(SUM(FILTER(Sheet1!R5:R7,Sheet1!R5:R7>8,0))/MAX(IF(24:25>1,1,0))*I35)"},
        {"Sheet1!I36", "=FILTER(F30:H32,I30:I32>1,\"none\")"},
        {"Data!F16", "=SUM(ROW(P2:R3)*INDIRECT(\"Sheet1!K13\"))"}},
       {{"Data!P5", "=SUMPRODUCT(Sheet1!G:G,Sheet1!K:K)"}}},
      {"a spill's readers computed early, read through INDIRECT and OFFSET",
       {{"Sheet1!D6", "=LET(x,COUNTA(N:N),x*2+SUM(K10:L10))"},
        {"Sheet1!L10", "=OFFSET(O17,0,2)*(A14/(O35+1))"},
        {"Sheet1!N10", "=FILTER(K32:K35,K32:K35>7,\"none\")"},
        {"Sheet1!A13", "=SUM(N(INDIRECT({\"A21\",\"Sheet1!D6\"})),COUNTIF(OFFSET(A21,{0,1},0,2),\">3\"))"},
        {"Sheet1!K35", "=SEQUENCE(3,2)"},
        {"Sheet1!O35", "=FILTER(N:N,N:N>0,\"none\")"}},
       {{"Data!P9", "=SUMPRODUCT((Sheet1!O:O>7)*Sheet1!L:L)"}}},
      {"a spill's readers computed early, a whole column filtered on the other sheet",
       {{"Sheet1!G3", "=MIN(I19:I22,INDEX(33:33*2,36,1))"},
        {"Sheet1!G4", "=MAX(L10:O11)"},
        {"Sheet1!F5", "=SUMPRODUCT(Data!G:G,Sheet1!P:P)"},
        {"Sheet1!Q8", "=MAX(IF(3:4>8,1,0))"},
        {"Sheet1!E10", "=SEQUENCE(3,2)"},
        {"Sheet1!L10", "=SEQUENCE(1,2)"},
        {"Sheet1!D26", "=FILTER(F:F,F:F>0,\"none\")"},
        {"Sheet1!C30", "=IF(INDIRECT(\"D26\")>5,SUMIFS(H32:H33,B32:B33,\">9\"),SUM(N(INDIRECT({\"J30\",\"M9\"})),COUNTIF(OFFSET(J6,{0,1},0,2),\">2\")))"},
        {"Sheet1!C33", "=Data!K9:K12"},
        {"Data!M12", "=CHOOSE(2,SUMPRODUCT(--(D:D>SUMPRODUCT(Sheet1!C:C,Sheet1!N:N)),ROW(D:D)),SUMIFS(I16:I16,J16:J16,\">8\"))"},
        {"Data!P15", "=IF(M:M>9,1,0)"},
        {"Data!L21", "=SUMPRODUCT((Data!G:G>6)*Data!N:N)"},
        {"Data!M29", "=SEQUENCE(1,2)"},
        {"Data!G32", "=G7"}},
       {{"Data!G7", "=FILTER(Sheet1!L:L,Sheet1!L:L>5,\"none\")"}}},
  };
  for (const TRecipe& recipe : recipes) {
    TWorkbook book;
    book.GetSheet(0)->Name = u"Sheet1";
    book.AddSheet(u"Data");
    TFormulaEvaluator eval(&book);
    int32_t sheet = 0;
    TCellAddress at;
    for (const TRecipeCell& cell : recipe.Cells) PutRecipeCell(book, cell, sheet, at);
    eval.RecalculateAll();
    EXPECT_EQ(DifferenceFromFresh(book, 40, 20, false), "") << recipe.Name << ", full recalculation";
    for (const TRecipeCell& edit : recipe.Edits) {
      PutRecipeCell(book, edit, sheet, at);
      eval.NotifyCellChanged(sheet, at.Col, at.Row);
      EXPECT_EQ(DifferenceFromFresh(book, 40, 20, false), "") << recipe.Name << ", after " << edit.At << " := " << edit.Content;
    }
  }
}

TEST(DifferentialRecalc, SumProductGivesTheFirstErrorInTheArgumentsReadingOrder) {
  struct TCase {
    const char* Formula;
    const char* Expected;
  };
  // A1 #DIV/0!, A3 #N/A; B1 #NUM!, B2 #N/A; C1:C3 numbers.
  const std::vector<TCase> cases = {
      {"=SUMPRODUCT(A1:A3,C1:C3)", "#DIV/0!"},
      {"=SUMPRODUCT(C1:C3,A1:A3)", "#DIV/0!"},
      {"=SUMPRODUCT(A2:A3,B1:B2)", "#N/A"},
      {"=SUMPRODUCT(B1:B2,A1:A2)", "#NUM!"},
      {"=SUMPRODUCT(C1:C3,B2:B4,A1:A3)", "#N/A"},
      {"=SUMPRODUCT(A:A,B:B)", "#DIV/0!"},
      {"=SUMPRODUCT(B:B,A:A)", "#NUM!"},
      {"=SUMPRODUCT(A2:A9,B1:B8)", "#N/A"},
      {"=SUMPRODUCT(C1:C8,B1:B8)", "#NUM!"},
  };
  TWorkbook book;
  TWorksheet& sheet = *book.GetSheet(0);
  SetCellValue(sheet, 1, 1, TCellValue::FromError(ceDiv0));
  SetCellValue(sheet, 1, 3, TCellValue::FromError(ceNA));
  SetCellValue(sheet, 2, 1, TCellValue::FromError(ceNum));
  SetCellValue(sheet, 2, 2, TCellValue::FromError(ceNA));
  for (int32_t r = 1; r <= 3; ++r) SetCellValue(sheet, 3, r, TCellValue::FromNumber(r));
  for (const TCase& c : cases) {
    SetCellValue(sheet, 5, 1, TCellValue::FromFormula(U16(c.Formula)));
    TFormulaEvaluator eval(&book);
    eval.RecalculateAll();
    EXPECT_EQ(Show(sheet.FindCell(5, 1).CachedValue()), c.Expected) << c.Formula;
  }
}

}  // namespace
}  // namespace corvanite::test
