// The assistant host of the Qt Widgets control: the shared Qt host's
// questions answered by the control's own members.
#include "Corvanite.AI.Host.Vcl.h"

#include "Corvanite.Clipboard.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.Qt.AIHostControl.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"

namespace corvanite {

class TCorvaniteAIHost::TControl final : public TCorvaniteAIHostControlOf<TCorvanite> {
 public:
  using TCorvaniteAIHostControlOf::TCorvaniteAIHostControlOf;

  bool RenameSheet(int32_t AIndex, const std::u16string& AName) override { return FSheet->RenameSheet(AIndex, AName); }
  void SheetsChanged() override {
    RefreshSheetList();
    if (FSheet->OnSheetChanged) FSheet->OnSheetChanged(FSheet.data());
  }
  bool PasteClipboardPicture(int32_t ACol, int32_t ARow) override {
    return TryPasteClipboardImage(Workbook(), ActiveSheet(), ACol, ARow);
  }
};

TCorvaniteAIHost::TCorvaniteAIHost(TCorvanite* ASpreadsheet)
    : TCorvaniteQtAIHost(std::make_unique<TControl>(ASpreadsheet), ASpreadsheet != nullptr, u"TCorvaniteAIHost") {}

std::shared_ptr<TCorvaniteAIHost> TCorvaniteAIHost::Create(TCorvanite* ASpreadsheet) {
  return std::make_shared<TCorvaniteAIHost>(ASpreadsheet);
}

TCorvanite* TCorvaniteAIHost::Spreadsheet() const noexcept { return static_cast<TControl&>(Control()).Sheet(); }

}  // namespace corvanite
