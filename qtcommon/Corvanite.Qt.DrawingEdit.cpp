// A drawing's name or a chart's title, asked for and stored.
#include "Corvanite.Qt.DrawingEdit.h"

#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

bool QtEditDrawingTitle(TWorkbook& ABook, int32_t ASheetIndex, int32_t ADrawingIndex) {
  TWorksheet* sheet = ABook.GetSheet(ASheetIndex);
  if (sheet == nullptr || ADrawingIndex < 0 || ADrawingIndex >= sheet->Drawings().Count()) return false;
  const TSheetDrawing& drawing = *sheet->Drawings().GetItem(ADrawingIndex);
  const bool chart = drawing.Kind == sdkChart;
  const std::u16string oldTitle = drawing.Title, oldName = drawing.Name;
  const std::u16string initial =
      chart ? (oldTitle.empty() ? oldName : oldTitle) : (oldName.empty() ? oldTitle : oldName);
  std::vector<std::string> values{Utf16ToUtf8(initial)};
  if (!CorvaniteInputQuery("Edit drawing", {chart ? "Chart title:" : "Object name:"}, values) || values.empty())
    return false;
  const std::u16string edited = Utf8ToUtf16(values.front());
  if (edited == (chart ? oldTitle : oldName)) return false;
  ABook.UndoManager().ExecuteCommand(std::make_shared<TDrawingTitleCommand>(
      &ABook, ASheetIndex, ADrawingIndex, oldTitle, chart ? edited : oldTitle, oldName, chart ? oldName : edited));
  return true;
}

}  // namespace corvanite
