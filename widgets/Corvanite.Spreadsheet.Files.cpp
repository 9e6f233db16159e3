// Spreadsheet control: new, load and save by file name or stream, the
// read-only snapshot of a file another program holds, progress reports, PDF
// and CSV export, and the print front: page setup, preview, print, print
// area and print titles.

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.IO.Csv.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Ods.Writer.h"
#include "Corvanite.IO.Pdf.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.IO.Xlsx.Writer.h"
#include "Corvanite.Print.Vcl.h"
#include "Corvanite.Qt.ControlCommands.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Qt.SpreadsheetFiles.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using TVclFiles = TCorvaniteSpreadsheetFiles<TCorvanite>;
using TVclFileCommands = TCorvaniteControlCommands<TCorvanite, TCorvaniteClipboard>;

}  // namespace

void TCorvanite::DoProgress(int32_t APercent, const std::u16string& AStatus) {
  TVclFiles::DoProgress(*this, APercent, AStatus);
}
void TCorvanite::NewWorkbook() { TVclFiles::NewWorkbook(*this); }
void TCorvanite::LoadFromFile(const std::u16string& AFileName) { TVclFiles::LoadFromFile(*this, AFileName); }
void TCorvanite::SaveToFile(const std::u16string& AFileName) { TVclFiles::SaveToFile(*this, AFileName); }
void TCorvanite::LoadFromStream(std::istream& AStream, TCorvaniteFileFormat AFormat) {
  TVclFiles::LoadFromStream(*this, AStream, AFormat);
}
void TCorvanite::SaveToStream(std::ostream& AStream, TCorvaniteFileFormat AFormat) {
  TVclFiles::SaveToStream(*this, AStream, AFormat);
}

TCellRange TCorvanite::JobSelection() const { return TVclFileCommands::JobSelection(*this); }

void TCorvanite::ExportToPdf(const std::u16string& AFileName) { ExportToPdf(AFileName, TPrintJobSettings::Default()); }

void TCorvanite::ExportToPdf(const std::u16string& AFileName, const TPrintJobSettings& AJob) {
  TPdfIO::SaveToFile(FWorkbook.get(), AFileName, AJob, JobSelection(), FWorkbook->ActiveSheetIndex(), 96,
                     FDocumentFileName);
}

void TCorvanite::ExportToCsv(const std::u16string& AFileName) { ExportToCsv(AFileName, TCsvExportOptions::Default()); }

void TCorvanite::ExportToCsv(const std::u16string& AFileName, const TCsvExportOptions& AOptions) {
  TVclFileCommands::ExportToCsv(*this, AFileName, AOptions);
}

bool TCorvanite::ShowPageSetup() {
  TWorksheet* sheet = ActiveSheet();
  return sheet != nullptr && TCorvanitePrintVcl::ShowPageSetup(this, &sheet->PageSetup());
}

bool TCorvanite::PrintPreview() { return PrintPreview(TPrintJobSettings::Default()); }

bool TCorvanite::PrintPreview(const TPrintJobSettings& AJob) {
  return TCorvanitePrintVcl::ShowPrintPreview(this, FWorkbook.get(), AJob, JobSelection(),
                                              FWorkbook->ActiveSheetIndex(), FDocumentFileName);
}

bool TCorvanite::Print(bool AShowDialog) { return Print(TPrintJobSettings::Default(), AShowDialog); }

bool TCorvanite::Print(const TPrintJobSettings& AJob, bool AShowDialog) {
  TPrintJobSettings job = AJob;
  return TCorvanitePrintVcl::ExecutePrint(this, FWorkbook.get(), job, JobSelection(), FWorkbook->ActiveSheetIndex(),
                                          FDocumentFileName, AShowDialog);
}

void TCorvanite::SetPrintAreaFromSelection() { TVclFileCommands::SetPrintAreaFromSelection(*this); }

void TCorvanite::ClearPrintArea() { TVclFileCommands::ClearPrintArea(*this); }

void TCorvanite::SetPrintTitlesFromSelection() { TVclFileCommands::SetPrintTitlesFromSelection(*this); }

}  // namespace corvanite
