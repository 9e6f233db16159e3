#include "Corvanite.IO.Pdf.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Pdf.Canvas.h"
#include "Corvanite.IO.Pdf.FontScale.h"
#include "Corvanite.IO.Pdf.Fonts.h"
#include "Corvanite.IO.Pdf.Writer.h"
#include "Corvanite.Print.Engine.h"

namespace corvanite {

void TPdfIO::SaveToStream(TWorkbook* AWorkbook, std::ostream& AStream, const TPrintJobSettings& AJob,
                          const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName,
                          int32_t ADPI) {
  if (AWorkbook == nullptr) throw Exception(u"PDF export requires a workbook");
  const int32_t dpi = ADPI < 1 ? 96 : ADPI;
  const std::unique_ptr<TPrintDocument> doc =
      TPrintEngine::BuildDocument(AWorkbook, AJob, ASelection, AActiveSheetIndex, dpi, AFileName);
  if (doc == nullptr || doc->Count() == 0) throw Exception(u"Nothing to export to PDF");

  TPdfWriter writer(AStream);
  TPdfFontCache fonts(writer);
  TPdfImageCache images(writer);
  for (int32_t i = 0; i < doc->Count(); ++i) {
    const TPrintPageInfo& page = doc->Pages(i);
    const auto surface =
        std::make_shared<TPdfGridCanvas>(writer, fonts, dpi, static_cast<float>(page.PaperHeightPx), &images);
    std::shared_ptr<IGridCanvas> target = surface;
    // The print pass lays cells out at the page's scale but passes font sizes at 100 %.
    const double scale = std::max(1, page.ScalePercent) / 100.0;
    if (std::fabs(scale - 1) > 0.001) target = std::make_shared<TFontScaleGridCanvas>(surface, static_cast<float>(scale));
    surface->BeginPage(static_cast<float>(page.PaperWidthPx), static_cast<float>(page.PaperHeightPx));
    try {
      TPrintEngine::RenderPage(doc.get(), i, target.get(), dpi, 1.0f);
    } catch (...) {
      surface->EndPage();
      throw;
    }
    surface->EndPage();
  }
  fonts.FinalizeAll();
  writer.Finish();
}

void TPdfIO::SaveToFile(TWorkbook* AWorkbook, const std::u16string& AFileName, const TPrintJobSettings& AJob,
                        const TCellRange& ASelection, int32_t AActiveSheetIndex, int32_t ADPI,
                        std::u16string_view AWorkbookFileName) {
  const std::u16string shown(AWorkbookFileName.empty() ? std::u16string_view(AFileName) : AWorkbookFileName);
  SaveToFileViaTemp(AFileName, [&](std::ostream& AStream) {
    SaveToStream(AWorkbook, AStream, AJob, ASelection, AActiveSheetIndex, shown, ADPI);
  });
}

}  // namespace corvanite
