// The assistant host of the Qt Quick control: the shared Qt host's
// questions answered by the control's own members.
#include "Corvanite.AI.Host.Fmx.h"

#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.Qt.AIHostControl.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

class TFmxCorvaniteAIHost::TControl final : public TCorvaniteAIHostControlOf<TFmxCorvanite> {
 public:
  using TCorvaniteAIHostControlOf::TCorvaniteAIHostControlOf;

  // A refused name raises; a kept name answers false.
  bool RenameSheet(int32_t AIndex, const std::u16string& AName) override {
    FSheet->RenameSheet(AIndex, AName);
    const TWorksheet* sheet = Workbook()->GetSheet(AIndex);
    return sheet != nullptr && sheet->Name == AName;
  }
  void SheetsChanged() override {
    RefreshSheetList();
    FSheet->RaiseSheetChanged();
  }
  bool PasteClipboardPicture(int32_t ACol, int32_t ARow) override {
    return TFmxCorvaniteClipboard::TryPasteOsImage(Workbook(), ActiveSheet(), ACol, ARow);
  }
};

TFmxCorvaniteAIHost::TFmxCorvaniteAIHost(TFmxCorvanite* ASpreadsheet)
    : TCorvaniteQtAIHost(std::make_unique<TControl>(ASpreadsheet), ASpreadsheet != nullptr, u"TFmxCorvaniteAIHost") {}

std::shared_ptr<TFmxCorvaniteAIHost> TFmxCorvaniteAIHost::Create(TFmxCorvanite* ASpreadsheet) {
  return std::make_shared<TFmxCorvaniteAIHost>(ASpreadsheet);
}

TFmxCorvanite* TFmxCorvaniteAIHost::Spreadsheet() const noexcept { return static_cast<TControl&>(Control()).Sheet(); }

}  // namespace corvanite
