#pragma once
// Recalculation tests: cells are written, the change notified, and results
// read back from the cells without evaluating anything.

#include <string>
#include <vector>

#include "EvalFixture.h"
#include "Corvanite.SpillMap.h"

namespace corvanite::test {

class TRecalcFixture : public TEvalFixture {
 protected:
  static TCellAddress A(const char* AA1) { return TCellAddress::FromA1(U16(AA1)); }

  // The cached result of a formula cell ("<none>" without one), the stored
  // value of any other cell, or the spilled value of an empty covered cell.
  std::string Cached(const char* AA1, int32_t ASheet = 0) {
    const TCellAddress a = A(AA1);
    const TCellView view = Sheet(ASheet).FindCell(a.Col, a.Row);
    if (view.Kind() == cvkFormula) return view.HasCachedValue() ? Show(view.CachedValue()) : "<none>";
    if (view.Kind() == cvkEmpty) {
      if (const TCellValue* v = Sheet(ASheet).Spills().FindValue(a.Col, a.Row)) return Show(*v);
    }
    return Show(view.Value());
  }
  void Notify(const char* AA1, int32_t ASheet = 0) {
    const TCellAddress a = A(AA1);
    Eval.NotifyCellChanged(ASheet, a.Col, a.Row);
  }
  void Put(const char* AA1, const char* AFormulaOrNumber, int32_t ASheet = 0) {
    const std::string text(AFormulaOrNumber);
    if (text.empty())
      Sheet(ASheet).ClearCell(A(AA1));
    else if (text[0] == '=')
      SetFormula(AA1, AFormulaOrNumber, ASheet);
    else
      SetNumber(AA1, std::stod(text), ASheet);
    Notify(AA1, ASheet);
  }
  // Records every cell written through the sheet's change event.
  std::vector<std::string> Watch(int32_t ASheet = 0) {
    Sheet(ASheet).OnChange = [this](TObject*, const TCellAddress& AAddress, const TCell&, const TCell&) {
      Written.push_back(U8(AAddress.ToA1()));
    };
    return {};
  }
  std::vector<std::string> Written;
};

}  // namespace corvanite::test
