// Qt Quick spreadsheet control: new, load and save by file name or stream,
// the read-only snapshot of a file another program holds, progress reports,
// and the QML entry points with their local-file rule.
#include <QUrl>

#include <istream>
#include <ostream>
#include <string>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Dialogs.Fmx.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.PageSetup.h"
#include "Corvanite.Qt.SpreadsheetFiles.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using TFmxFiles = TCorvaniteSpreadsheetFiles<TFmxCorvanite>;

}  // namespace

void TFmxCorvanite::DoProgress(int32_t APercent, const std::u16string& AStatus) {
  TFmxFiles::DoProgress(*this, APercent, AStatus);
}
void TFmxCorvanite::NewWorkbook() { TFmxFiles::NewWorkbook(*this); }
void TFmxCorvanite::LoadFromFile(const std::u16string& AFileName) { TFmxFiles::LoadFromFile(*this, AFileName); }
void TFmxCorvanite::SaveToFile(const std::u16string& AFileName) { TFmxFiles::SaveToFile(*this, AFileName); }
void TFmxCorvanite::LoadFromStream(std::istream& AStream, TCorvaniteFileFormat AFormat) {
  TFmxFiles::LoadFromStream(*this, AStream, AFormat);
}
void TFmxCorvanite::SaveToStream(std::ostream& AStream, TCorvaniteFileFormat AFormat) {
  TFmxFiles::SaveToStream(*this, AStream, AFormat);
}

std::u16string TFmxCorvanite::LocalFileFromQml(const QString& ANameOrUrl) {
  const QString text = ANameOrUrl.trimmed();
  // A scheme of one letter is a drive, not a scheme; anything else with "://" or "scheme:" must be file:.
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (scheme.isEmpty() || scheme.size() == 1) return text.toStdU16String();
  if (scheme == QLatin1String("file") && url.isLocalFile() && !url.toLocalFile().isEmpty())
    return url.toLocalFile().toStdU16String();
  std::u16string message = u"Not a local file: ";
  message += text.toStdU16String();
  throw Exception(message);
}

bool TFmxCorvanite::Guarded(const std::function<void()>& AStep) {
  try {
    AStep();
    return true;
  } catch (const std::exception& AError) {
    CorvaniteMessageDialog(AError.what(), TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK, 0);
  }
  return false;
}

void TFmxCorvanite::newWorkbook() {
  Guarded([this] { NewWorkbook(); });
}

bool TFmxCorvanite::loadFromFile(const QString& ANameOrUrl) {
  return Guarded([&] { LoadFromFile(LocalFileFromQml(ANameOrUrl)); });
}

bool TFmxCorvanite::saveToFile(const QString& ANameOrUrl) {
  return Guarded([&] { SaveToFile(LocalFileFromQml(ANameOrUrl)); });
}

void TFmxCorvanite::recalculate() {
  Guarded([this] { Recalculate(); });
}

bool TFmxCorvanite::followHyperlink(const QString& ATarget) {
  bool followed = false;
  Guarded([&] { followed = FollowHyperlinkTarget(ATarget.toStdU16String()); });
  return followed;
}

}  // namespace corvanite
