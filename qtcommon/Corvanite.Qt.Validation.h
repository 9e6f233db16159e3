#pragma once
// The Qt controls' check of a committed text against its cell's validation
// rule, shared by their formula bars and grid views: the rule's own test, then
// the caller's validation event, then the rule's message through the dialog
// service. A refused text stays with the caller's editor.

#include <cstdint>
#include <string_view>

#include "Corvanite.DataValidation.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.Export.h"

namespace corvanite {

class TObject;
class TWorkbook;
class TWorksheet;

// True when the text may be written at the cell: no rule applies, the rule
// accepts it, the event handles it with Accept, a warning is answered Yes or
// the rule only informs. A stop rule (or a warning answered No) refuses it.
// AWarningDefault is the warning box's default button.
[[nodiscard]] CORVANITE_QT_API bool QtValidateEntry(TObject* ASender, const TCorvaniteDataValidationEvent& AEvent,
                                                    TWorkbook* AWorkbook, TWorksheet* ASheet, int32_t ACol,
                                                    int32_t ARow, std::u16string_view AText,
                                                    TMsgDlgBtn AWarningDefault);

}  // namespace corvanite
