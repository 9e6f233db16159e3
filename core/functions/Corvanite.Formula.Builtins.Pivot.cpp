#include "Corvanite.Formula.Builtins.Pivot.h"

#include <string>
#include <vector>

#include "Corvanite.Pivot.h"
#include "Corvanite.PivotEngine.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// GETPIVOTDATA(data field, pivot table, [field, item]...). The table is the
// one at the cell the second argument refers to (or names as A1 text; other
// texts leave the evaluating cell), looked up on its sheet first and then on
// every sheet whose tables hold that cell.
TCellValue EvalGetPivotData(const TBuiltinCall& C) {
  const TFormulaContext& context = C.Context;
  std::vector<std::u16string> fieldItems;
  for (int32_t i = 2; i + 1 < C.Count(); i += 2) {
    fieldItems.push_back(C.Text(static_cast<size_t>(i)));
    fieldItems.push_back(C.Text(static_cast<size_t>(i) + 1));
  }
  TWorkbook* book = context.Workbook;
  TWorksheet* sheet = context.Sheet;
  TCellAddress ref{context.EvalCol, context.EvalRow};
  const TFormulaArg& table = C.Arg(1);
  if (table.HasOrigin) {
    ref = TCellAddress{table.OriginCol, table.OriginRow};
    if (book != nullptr && table.OriginSheetIndex >= 0 && table.OriginSheetIndex < book->SheetCount())
      sheet = book->GetSheet(table.OriginSheetIndex);
  } else if (const TCellValue first = table.First(); first.Kind == cvkText) {
    const TCellAddress named = TCellAddress::FromA1(first.Text);
    if (named.IsValid()) ref = named;
  }
  const std::u16string dataField = C.Text(0);
  TCellValue value = TPivotEngine::GetPivotData(book, sheet, dataField, ref, fieldItems);
  if (book == nullptr) return value;
  for (int32_t i = 0; i < book->SheetCount() && value.Kind == cvkError && value.ErrorCode == ceRef; ++i) {
    TWorksheet* other = book->GetSheet(i);
    if (other->PivotTables().FindContaining(ref.Col, ref.Row) != nullptr)
      value = TPivotEngine::GetPivotData(book, other, dataField, ref, fieldItems);
  }
  return value;
}

constexpr TBuiltinFunction kPivotFunctions[] = {
    {u"GETPIVOTDATA", &EvalGetPivotData,
     Params(pText.First(), pRef, pText.First().Opt(), pText.First().Opt()).Repeating(2)},
};

}  // namespace

std::span<const TBuiltinFunction> PivotFunctions() noexcept { return kPivotFunctions; }

}  // namespace corvanite
