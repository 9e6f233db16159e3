#pragma once
// PDF export: the pages the print engine cuts a workbook into, each rendered
// by the engine onto a PDF surface (through the font-scale decorator when the
// page is printed at another scale), written as one PDF file or stream.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "Corvanite.PageSetup.h"
#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;

class TPdfIO {
 public:
  TPdfIO() = delete;

  // Writes one complete PDF to AStream from its position; the stream stays
  // the caller's. AFileName is the name the header and footer codes for the
  // file name and path show. ADPI below 1 exports at 96. Raises "PDF export
  // requires a workbook" without a workbook and "Nothing to export to PDF"
  // for a job without pages.
  static void SaveToStream(TWorkbook* AWorkbook, std::ostream& AStream, const TPrintJobSettings& AJob,
                           const TCellRange& ASelection, int32_t AActiveSheetIndex, std::u16string_view AFileName,
                           int32_t ADPI);
  // The same into a file, through a temporary file beside it, so a failed
  // export leaves an existing file as it was. The header and footer codes
  // show AWorkbookFileName, the workbook's own file name, when it is given,
  // else AFileName.
  static void SaveToFile(TWorkbook* AWorkbook, const std::u16string& AFileName, const TPrintJobSettings& AJob,
                         const TCellRange& ASelection, int32_t AActiveSheetIndex, int32_t ADPI,
                         std::u16string_view AWorkbookFileName = {});
};

}  // namespace corvanite
