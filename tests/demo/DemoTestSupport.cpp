#include "DemoTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "Corvanite.Demo.AIPanel.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetDisplayText(TCellAddress::FromA1(AA1), &ABook.StyleSheet());
}

double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  const TCellValue value = ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1));
  return value.Kind == cvkNumber ? value.Number : 0;
}

std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1) {
  return ASheet.GetEffectiveValue(TCellAddress::FromA1(AA1)).ToDisplayString();
}

void TDemoWindowTest::SetUp() {
  auto* panel = new TDemoAIPanel(
      nullptr, TDemoAIPanel::TStorage{Dir.Path() / "bin", Dir.Path() / "config", Dir.Path() / "key" / "secret.key"});
  Window = std::make_unique<TfrmDemo>(panel);
  Window->show();
  QApplication::processEvents();
}

void TDemoWindowTest::TearDown() { Window.reset(); }

void TDemoWindowTest::AnswerSaveDialog(const std::filesystem::path& AFile, const char* AFilter,
                                       std::u16string* ASuggested) {
  const QString file = QString::fromStdString(AFile.string());
  const QString filter = AFilter != nullptr ? QString::fromUtf8(AFilter) : QString();
  Dialogs.AnswerDialog([file, filter, ASuggested](QDialog& ADialog) {
    auto& dialog = dynamic_cast<QFileDialog&>(ADialog);
    if (ASuggested != nullptr)
      *ASuggested = dialog.selectedFiles().isEmpty() ? std::u16string() : dialog.selectedFiles().front().toStdU16String();
    if (!filter.isEmpty()) dialog.selectNameFilter(filter);
    dialog.selectFile(file);
    return static_cast<int>(QDialog::Accepted);
  });
}

void TDemoWindowTest::AnswerButton(const std::string& ACaption, std::vector<std::string>* AButtons) {
  Dialogs.AnswerDialog([ACaption, AButtons](QDialog& ADialog) {
    auto& box = dynamic_cast<QMessageBox&>(ADialog);
    QAbstractButton* chosen = ACaption.empty() ? box.escapeButton() : nullptr;
    for (QAbstractButton* button : box.buttons()) {
      if (AButtons != nullptr) AButtons->push_back(button->text().toStdString());
      if (button->text().toStdString() == ACaption) chosen = button;
    }
    if (chosen != nullptr) chosen->click();
    return box.result();
  });
}

}  // namespace corvanite::test
