#pragma once
// What the painting benchmarks share: the widgets application they run in
// and the million-cell sheet they paint.

#include <cstdint>

#include "Corvanite.ConditionalFormat.h"
#include "Corvanite.MergeCells.h"
#include "Corvanite.Worksheet.h"

#include <QApplication>

namespace corvanite::bench {

// A widgets application (the grid view makes widgets), over the offscreen
// platform unless one is named. Kept to the end of the process: destroyed
// among the exit handlers, it would free its fonts after Qt's per-thread
// font data is gone.
inline void EnsureWidgetApplication() {
  static QCoreApplication* const application = []() -> QCoreApplication* {
    if (QCoreApplication::instance() != nullptr) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvanite-bench-render";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)application;
}

// 10,000 rows by 100 columns: numbers, texts that spill over an empty
// neighbour, wrapped texts, empty cells and formatted words; 2,000 merges,
// 40 conditional formats, two frozen rows and one frozen column.
inline void FillRenderBenchSheet(TWorksheet& ASheet) {
  for (int32_t r = 1; r <= 10000; ++r)
    for (int32_t c = 1; c <= 100; ++c) {
      TCell cell;
      const int32_t k = (r * 31 + c * 7) % 97;
      if (k < 60) {
        cell.Value = TCellValue::FromNumber(r * 0.5 + c);
      } else if (k < 70) {
        cell.Value = TCellValue::FromText(u"a longer text that spills");
        if (c % 2 == 0) continue;
      } else if (k < 75) {
        cell.Value = TCellValue::FromText(u"wrapped text over lines");
        cell.FormatOverride = TCellFormat::Default();
        cell.FormatOverride.Alignment.WrapText = true;
        cell.HasFormatOverride = true;
      } else if (k < 85) {
        continue;  // empty
      } else {
        cell.Value = TCellValue::FromText(u"word");
        cell.FormatOverride = TCellFormat::Default();
        cell.FormatOverride.Font.Bold = k % 2 == 0;
        cell.FormatOverride.Fill = TCellFillInfo::Solid(TColorRef::FromARGB(0xFFFFF2CC));
        cell.FormatOverride.Border.Bottom = TBorderSide{blsThin, TColorRef::FromARGB(0xFF000000)};
        cell.HasFormatOverride = true;
      }
      ASheet.SetCell(TCellAddress{c, r}, cell);
    }
  for (int32_t i = 0; i < 2000; ++i) {
    const int32_t row = 3 + (i / 20) * 97 % 9990, col = 2 + (i % 20) * 5;
    ASheet.Merges().Add(TMergedRange::Create(col, row, col + 1, row + 1));
  }
  for (int32_t i = 0; i < 40; ++i) {
    TConditionalFormatRule rule;
    rule.Ranges = {TCellRange{1 + i % 20, 1, 1 + i % 20, 10000}};
    rule.Operator_ = cfoGreaterThan;
    rule.Formula1 = u"2500";
    rule.HasBold = true;
    rule.Bold = true;
    ASheet.ConditionalFormats().AddRule(rule);
  }
  ASheet.SetFrozenRows(2);
  ASheet.SetFrozenCols(1);
}

}  // namespace corvanite::bench
