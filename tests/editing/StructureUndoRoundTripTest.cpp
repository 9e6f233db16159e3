// Random row and column steps on every workbook of the test data, all undone,
// give back the same model; redone, the same model as after the steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Ods.Reader.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.SheetTables.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "StructureDump.h"

namespace corvanite::test {
namespace {

constexpr int kSteps = 25;

// The parts the structural dump lists, the native file's whole document, and
// every cell formula (computed afresh, so results are compared as well).
std::string Model(TWorkbook& ABook) {
  TFormulaEvaluator evaluator(&ABook);
  evaluator.RecalculateAll();
  std::ostringstream native;
  TCvnIO::SaveToStream(ABook, native);
  return Dump(ABook) + "\nnative " + native.str();
}

// The first line where two models differ, with its neighbours; the native
// document (one line) from where it differs.
std::string FirstDifference(const std::string& A, const std::string& B) {
  std::istringstream a(A);
  std::istringstream b(B);
  std::string lineA;
  std::string lineB;
  std::string previous;
  while (true) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "no difference";
    if (!moreA || !moreB || lineA != lineB) break;
    previous = lineA;
  }
  size_t at = 0;
  while (at < lineA.size() && at < lineB.size() && lineA[at] == lineB[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  return "after \"" + previous + "\":\n  was: " + lineA.substr(from, 300) + "\n  now: " + lineB.substr(from, 300);
}

std::vector<std::filesystem::path> TestWorkbooks() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(CORVANITE_TEST_DATA_DIR)) {
    const std::string ext = entry.path().extension().string();
    const std::string name = entry.path().filename().string();
    if (name.find("encrypted") != std::string::npos) continue;  // opens only with its password
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".ods") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Load(TWorkbook& ABook, const std::filesystem::path& APath) {
  if (APath.extension() == ".ods")
    TOdsReader::LoadFromFile(ABook, U16(APath.string()));
  else
    TXlsxReader::LoadFromFile(ABook, U16(APath.string()));
}

// One random insertion, deletion or move of rows or columns near the used
// area, now and then the deletion or move of a sheet.
IUndoCommandPtr RandomStep(TWorkbook& ABook, std::mt19937& ARandom, std::string& ADescription) {
  const auto pick = [&](int32_t ALow, int32_t AHigh) {
    return std::uniform_int_distribution<int32_t>(ALow, AHigh)(ARandom);
  };
  const int32_t sheet = pick(0, ABook.SheetCount() - 1);
  if (const int whole = pick(0, 9); whole < 2 && ABook.SheetCount() > 1) {
    if (whole == 0) {
      ADescription = "sheet " + std::to_string(sheet) + " deleted";
      return std::make_shared<TSheetDeleteCommand>(&ABook, sheet);
    }
    const int32_t to = (sheet + pick(1, ABook.SheetCount() - 1)) % ABook.SheetCount();
    ADescription = "sheet " + std::to_string(sheet) + " moved to " + std::to_string(to);
    return std::make_shared<TSheetMoveCommand>(&ABook, sheet, to);
  }
  const TWorksheet& target = *ABook.GetSheet(sheet);
  const bool rows = pick(0, 1) == 0;
  const int32_t extent = (rows ? target.UsedMaxRow() : target.UsedMaxCol()) + 2;
  const int32_t start = pick(1, extent);
  const int32_t count = pick(1, 3);
  const int kind = pick(0, 2);
  ADescription = "sheet " + std::to_string(sheet) + (rows ? " rows " : " columns ") + std::to_string(start) + "+" +
                 std::to_string(count);
  if (kind == 2) {
    const int32_t before = pick(1, extent + 2);
    ADescription += " moved before " + std::to_string(before);
    return std::make_shared<TRowColMoveCommand>(&ABook, sheet, rows, start, count, before);
  }
  ADescription += kind == 0 ? " inserted" : " deleted";
  return std::make_shared<TRowColShiftCommand>(&ABook, sheet, rows, kind == 1, start, count);
}

TEST(StructureUndoRoundTrip, RandomStepsOnEveryTestWorkbookUndoToTheSameModel) {
  const std::vector<std::filesystem::path> files = TestWorkbooks();
  ASSERT_GE(files.size(), 10u);
  uint32_t seed = 1;
  for (const std::filesystem::path& file : files) {
    TWorkbook book;
    Load(book, file);
    book.UndoManager().Clear();
    book.UndoManager().SetMaxLevels(kSteps);
    const std::string before = Model(book);
    std::mt19937 random(seed++);
    std::string steps;
    for (int i = 0; i < kSteps; ++i) {
      std::string description;
      book.UndoManager().ExecuteCommand(RandomStep(book, random, description));
      steps += "\n  " + description;
    }
    const std::string after = Model(book);
    for (int i = 0; i < kSteps; ++i) book.UndoManager().Undo();
    const std::string undone = Model(book);
    EXPECT_TRUE(undone == before) << file.filename() << steps << "\n" << FirstDifference(before, undone);
    for (int i = 0; i < kSteps; ++i) book.UndoManager().Redo();
    const std::string redone = Model(book);
    EXPECT_TRUE(redone == after) << file.filename() << steps << "\n" << FirstDifference(after, redone);
  }
}

}  // namespace
}  // namespace corvanite::test
