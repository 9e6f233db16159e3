#include "Corvanite.IO.Native.h"

#include <memory>

#include "Corvanite.IO.Files.h"
#include "Corvanite.IO.Native.Read.h"
#include "Corvanite.IO.Native.Write.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

void TCvnIO::SaveToStream(const TWorkbook& AWorkbook, std::ostream& AStream) {
  const std::streampos position = AStream.tellp();
  if (position == std::streampos(0) || position == std::streampos(-1)) AStream.write("\xEF\xBB\xBF", 3);
  cvn::WriteWorkbook(AWorkbook, AStream);
  AStream.flush();
}

void TCvnIO::LoadFromStream(TWorkbook& AWorkbook, std::istream& AStream, const std::u16string& ASourceName) {
  auto fresh = std::make_unique<TWorkbook>();
  cvn::ReadWorkbook(*fresh, AStream, ASourceName);
  AWorkbook.TakeContentFrom(*fresh);
}

void TCvnIO::SaveToFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  SaveToFileViaTemp(AFileName, [&AWorkbook](std::ostream& AStream) { SaveToStream(AWorkbook, AStream); });
  AWorkbook.ClearModified();
}

void TCvnIO::LoadFromFile(TWorkbook& AWorkbook, const std::u16string& AFileName) {
  TFileReadStreamPtr stream;
  bool isTempCopy = false;
  OpenSharedReadStream(AFileName, stream, isTempCopy);
  LoadFromStream(AWorkbook, *stream, AFileName);
}

}  // namespace corvanite
