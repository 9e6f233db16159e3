#pragma once
// Helpers of the print front end's tests: small workbooks of a known number of
// pages, and the control's printer pointed at a PDF file.

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <cstdint>
#include <string>

#include "Corvanite.Cell.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite::test {

inline void PutText(TWorksheet& ASheet, int32_t ACol, int32_t ARow, std::u16string AText) {
  TCell cell;
  cell.Value = TCellValue::FromText(std::move(AText));
  ASheet.SetCell(TCellAddress{ACol, ARow}, cell);
}

// The fills of the pages' first cells (surface colours $00BBGGRR): red, blue, green.
inline constexpr uint32_t kPageFills[3] = {0x0000FF, 0xFF0000, 0x00FF00};

// A Letter sheet of default rows prints 45 rows a page: APages pages, "PageA",
// "PageB", ... in column A of each page's first row, on the page's fill when asked.
inline void FillPages(TWorksheet& ASheet, int32_t APages, bool AFilled = false) {
  for (int32_t page = 0; page < APages; ++page) {
    TCell cell;
    cell.Value = TCellValue::FromText(u"Page" + std::u16string(1, char16_t(u'A' + page)));
    if (AFilled) {
      const uint32_t c = kPageFills[page % 3];
      const uint32_t argb = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      cell.FormatOverride = TCellFormat::Default();
      cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(argb));
      cell.HasFormatOverride = true;
    }
    ASheet.SetCell(TCellAddress{1, page * 45 + 1}, cell);
  }
}

// The control's printer writes a Letter PDF to APath, portrait, one copy.
inline QPrinter& PdfPrinter(const std::string& APath) {
  QPrinter& printer = TCorvanitePrintVcl::Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(APath));
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setCopyCount(1);
  return printer;
}

}  // namespace corvanite::test
