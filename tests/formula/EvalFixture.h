#pragma once
// A workbook built in code and an evaluator over it; formulas are evaluated
// from a cell so that they see their own position.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

// "3", "\"abc\"", "TRUE", "#N/A", "<empty>", "=A1+1".
inline std::string Show(const TCellValue& AValue) {
  switch (AValue.Kind) {
    case cvkEmpty: return "<empty>";
    case cvkText: {
      std::string out(1, '"');
      out += U8(AValue.Text);
      out += '"';
      return out;
    }
    case cvkFormula: return U8(AValue.Formula);
    default: return U8(AValue.ToDisplayString());
  }
}

inline std::string ShowArg(const TFormulaArg& AArg) {
  if (!AArg.IsRange) return Show(AArg.First());
  std::string out = "{";
  for (int32_t r = 0; r < AArg.RowCount; ++r) {
    if (r) out += ';';
    for (int32_t c = 0; c < AArg.ColCount; ++c) {
      if (c) out += ',';
      out += Show(AArg.CellAt(r, c));
    }
  }
  out += '}';
  return out;
}

// The whole number an environment variable holds (the seeds of the random
// tests), ADefault when it is unset or empty.
inline int EnvInt(const char* AName, int ADefault) {
  const char* text = std::getenv(AName);
  return text != nullptr && *text != '\0' ? std::atoi(text) : ADefault;
}

// "A" and 12 give "A12"; texts built by appending (GCC 12 misreports
// operator+ chains of short strings).
inline std::string Ref(std::string_view ACol, int AIndex) {
  std::string out(ACol);
  out += std::to_string(AIndex);
  return out;
}

class TEvalFixture : public ::testing::Test {
 protected:
  TWorkbook Book;
  TFormulaEvaluator Eval{&Book};

  TWorksheet& Sheet(int32_t AIndex = 0) { return *Book.GetSheet(AIndex); }

  void SetValue(const char* AA1, const TCellValue& AValue, int32_t ASheet = 0) {
    TCell cell;
    cell.Value = AValue;
    Sheet(ASheet).SetCell(TCellAddress::FromA1(U16(AA1)), cell);
  }
  void SetNumber(const char* AA1, double AValue, int32_t ASheet = 0) {
    SetValue(AA1, TCellValue::FromNumber(AValue), ASheet);
  }
  void SetText(const char* AA1, const char* AText, int32_t ASheet = 0) {
    SetValue(AA1, TCellValue::FromText(U16(AText)), ASheet);
  }
  void SetFormula(const char* AA1, const char* AFormula, int32_t ASheet = 0) {
    SetValue(AA1, TCellValue::FromFormula(U16(AFormula)), ASheet);
  }

  // The formula stored into the cell and evaluated there.
  std::string At(const char* AA1, const char* AFormula, int32_t ASheet = 0) {
    SetFormula(AA1, AFormula, ASheet);
    const TCellAddress a = TCellAddress::FromA1(U16(AA1));
    return Show(Eval.EvaluateCell(ASheet, a.Col, a.Row));
  }
  // The formula evaluated outside any cell.
  std::string Calc(const char* AFormula, int32_t ASheet = 0) { return Show(Eval.Evaluate(U16(AFormula), ASheet)); }
};

}  // namespace corvanite::test
