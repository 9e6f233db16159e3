#pragma once
// Cell notes in an XLSX package: the comments part of a worksheet (authors and
// rich text), the VML shapes that carry each note's box (place, size and
// whether it is shown), and comment threads (the threaded-comments part with
// the workbook's persons part), read into the sheet's comment list and
// written back.

#include <cstdint>
#include <string>
#include <vector>

#include "Corvanite.IO.Xlsx.Reader.h"

namespace corvanite {

class TZipReader;
class TWorksheet;
class TWorkbook;

// A person of the persons part: the display name and the ids by which the
// threaded comments name him.
struct TXlsxPerson {
  std::u16string Name;
  std::u16string UserId;
  std::u16string ProviderId;
};
using TXlsxPersons = std::vector<std::pair<std::u16string, TXlsxPerson>>;  // id to person

// The workbook's persons part (empty when it has none or it is not XML).
[[nodiscard]] TXlsxPersons ReadXlsxPersons(TZipReader& AArchive);

// The notes of the worksheet part's comments, VML and threaded-comments
// relationships into the sheet, and the form controls of its VML. A note on
// a cell beyond the sheet, a VML or threaded-comments part that is not XML
// are dropped with a note in ANotes.
void LoadSheetComments(TZipReader& AArchive, const std::string& ASheetPartPath, TWorksheet& ASheet,
                       const TXlsxPersons& APersons, std::vector<TXlsxLoadNote>* ANotes);

// What a save writes for the notes and form controls of one sheet; empty
// parts when the sheet has none (the comments part when it has no notes).
struct TXlsxCommentParts {
  std::string CommentsXml;
  std::string VmlXml;
  std::string ThreadedXml;  // empty unless a note carries a thread
};
// AShapeBlock numbers the sheet's VML shapes (1024 per sheet, as other programs do).
[[nodiscard]] TXlsxCommentParts BuildXlsxCommentParts(const TWorksheet& ASheet, int32_t AShapeBlock);
// The persons part of the people who wrote the workbook's threads; empty when no note carries a thread.
[[nodiscard]] std::string BuildXlsxPersonsXml(const TWorkbook& AWorkbook);

}  // namespace corvanite
