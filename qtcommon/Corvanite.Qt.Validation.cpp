#include "Corvanite.Qt.Validation.h"

#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

bool QtValidateEntry(TObject* ASender, const TCorvaniteDataValidationEvent& AEvent, TWorkbook* AWorkbook,
                     TWorksheet* ASheet, int32_t ACol, int32_t ARow, std::u16string_view AText,
                     TMsgDlgBtn AWarningDefault) {
  if (AWorkbook == nullptr || ASheet == nullptr) return true;
  const TDataValidationList& list = ASheet->Validations();
  TDataValidationRule rule;
  if (list.Count() == 0 || !list.FindRuleAt(ACol, ARow, rule)) return true;
  std::vector<std::u16string> items;
  if (rule.ValidationType == dvtList) items = ASheet->ResolveValidationListItems(rule.Formula1, AWorkbook);
  std::u16string title, message;
  TDataValidationErrorStyle style = dvesStop;
  if (list.ValidateValue(ACol, ARow, AText, items, title, message, style)) return true;
  if (title.empty()) title = u"Data Validation";
  if (message.empty()) message = u"The value you entered is not valid.";
  if (AEvent) {
    bool accept = false, handled = false;
    AEvent(ASender, ACol, ARow, std::u16string(AText), rule, title, message, style, accept, handled);
    if (handled) return accept;
  }
  const std::string shown = Utf16ToUtf8(message);
  switch (style) {
    case dvesStop:
      CorvaniteMessageDialog(shown, TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
      return false;
    case dvesWarning:
      return CorvaniteMessageDialog(shown, TMsgDlgType::mtWarning, kMbYesNo, AWarningDefault) == mrYes;
    case dvesInformation:
      CorvaniteMessageDialog(shown, TMsgDlgType::mtInformation, kMbOK, TMsgDlgBtn::mbOK);
      return true;
  }
  return true;
}

}  // namespace corvanite
