#pragma once
// The fixture both controls' clipboard-service tests start from: a workbook,
// an in-memory clipboard in place of the system's, and copy, paste and
// "another program copies" steps through the service under test (TClipboard:
// the control's class of clipboard operations).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Locale.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Qt.ClipboardEngine.h"
#include "Corvanite.QtClipboard.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

template <class TClipboard>
class TClipboardFixture : public ::testing::Test {
 protected:
  TWorkbook Book;
  TWorksheet* Sheet = Book.ActiveSheet();
  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();

  void SetUp() override {
    SetClipboardBackend(Memory);
    TClipboard::ClearInternal();
  }
  void TearDown() override {
    TClipboard::ClearInternal();
    SetClipboardBackend(Saved);
    SetLocaleSettings(TLocaleSettings::EnUS());
  }

  void Put(int32_t ACol, int32_t ARow, const TCell& ACell) { Sheet->SetCell(TCellAddress{ACol, ARow}, ACell); }
  void PutValue(int32_t ACol, int32_t ARow, const TCellValue& AValue) {
    TCell cell;
    cell.Value = AValue;
    Put(ACol, ARow, cell);
  }
  void PutFormula(int32_t ACol, int32_t ARow, std::u16string AFormula, const TCellValue& AResult) {
    TCell cell;
    cell.Value = TCellValue::FromFormula(std::move(AFormula));
    cell.SetCachedResult(AResult);
    Put(ACol, ARow, cell);
  }
  TCell At(int32_t ACol, int32_t ARow) const { return Sheet->GetCell(TCellAddress{ACol, ARow}); }

  // Copies the range of the sheet (the fixture's unless given).
  void Copy(const TCellRange& ARange, TWorkbook* ABook = nullptr, TWorksheet* ASheet = nullptr) {
    TGridSelection selection;
    selection.SetActiveRange(ARange, ARange.StartCol, ARange.StartRow);
    TWorkbook* book = ABook != nullptr ? ABook : &Book;
    TClipboard::CopySelection(book, ASheet != nullptr ? ASheet : Sheet, &selection, &book->StyleSheet());
  }
  // Pastes at the cell of the sheet (the fixture's unless given).
  void Paste(int32_t ACol, int32_t ARow, TCorvanitePasteMode AMode = pmAll, TWorkbook* ABook = nullptr,
             TWorksheet* ASheet = nullptr) {
    TGridSelection selection;
    selection.SetActive(ACol, ARow);
    TClipboard::PasteToSelection(ABook != nullptr ? ABook : &Book, ASheet != nullptr ? ASheet : Sheet, &selection,
                                 AMode);
  }
  // Another program puts text (and optionally a PNG picture) on the clipboard.
  void OtherProgramCopies(std::u16string_view AText, const std::vector<uint8_t>& APng = {}) {
    ASSERT_TRUE(Memory->Open());
    Memory->Clear();
    if (!AText.empty()) Memory->SetText(AText);
    if (!APng.empty()) Memory->SetData(kPngClipboardFormat, APng);
    Memory->Close();
  }
  // The clipboard's text as another program reads it.
  std::u16string ClipboardText() {
    std::u16string text;
    EXPECT_TRUE(Memory->Open());
    (void)Memory->GetText(text);
    Memory->Close();
    return text;
  }
};

}  // namespace corvanite::test
