// Both controls' file commands: names and formats, progress, failed loads
// that leave everything as it was, the read-only snapshot of a held file,
// CSV files and streams.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ControlTestSupport.h"
#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

using TFilesProgress = std::vector<std::pair<int32_t, std::u16string>>;

template <class THarness>
class SpreadsheetFiles : public test::ControlTest<THarness> {
 protected:
  QTemporaryDir Dir;
  TFilesProgress Progress;
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    this->Control().OnProgress = [this](TObject*, int32_t APercent, const std::u16string& AStatus) {
      Progress.emplace_back(APercent, AStatus);
    };
  }
  void TearDown() override { SetSharedOpenFuncForTesting(nullptr); }
  std::u16string Path(const char* AName) const { return Dir.filePath(QString::fromUtf8(AName)).toStdU16String(); }
  TWorksheet& Sheet() { return *this->Control().ActiveSheet(); }
  TAuthoringSheet Authoring() { return UseSheet(*this->Control().Workbook(), this->Control().ActiveSheetIndex()); }
  void WriteBytes(const char* AName, const std::string& ABytes) const {
    std::ofstream out(U8(Path(AName)), std::ios::binary);
    out << ABytes;
  }
};
TYPED_TEST_SUITE(SpreadsheetFiles, test::TBothControls, test::TControlNames);

TYPED_TEST(SpreadsheetFiles, ANameWithoutExtensionSavesNativeWithItsThreeStepsAndASaveClearsTheModifiedFlag) {
  auto& control = this->Control();
  test::PutCell(this->Sheet(), 1, 1, TCellValue::FromText(u"kept"));
  test::PutCell(this->Sheet(), 2, 1, TCellValue::FromFormula(u"=LEN(A1)"));
  ASSERT_TRUE(control.Modified());
  control.SaveToFile(this->Path("book"));
  EXPECT_TRUE(QFile::exists(this->Dir.filePath(QStringLiteral("book.cvn"))));
  EXPECT_EQ(this->Progress, (TFilesProgress{{0, u"Saving"}, {50, u"Writing"}, {100, u"Done"}}));
  EXPECT_EQ(control.DocumentFileName(), this->Path("book.cvn"));
  EXPECT_FALSE(control.Modified());

  control.NewWorkbook();
  EXPECT_EQ(control.DocumentFileName(), u"");
  this->Progress.clear();
  control.LoadFromFile(this->Path("book.cvn"));
  EXPECT_EQ(this->Progress, (TFilesProgress{{0, u"Loading"}, {50, u"Reading"}, {100, u"Done"}}));
  EXPECT_EQ(this->Sheet().GetCell(TCellAddress{1, 1}).Value.Text, u"kept");
  EXPECT_FALSE(control.Modified()) << "a file just opened holds no unsaved work";
}

TYPED_TEST(SpreadsheetFiles, APdfNameExportsWithoutBecomingTheDocumentAndAnUnknownExtensionRaisesAfterTwoSteps) {
  auto& control = this->Control();
  test::PutCell(this->Sheet(), 1, 1, TCellValue::FromText(u"x"));
  control.SaveToFile(this->Path("out.PDF"));
  EXPECT_EQ(this->Progress, (TFilesProgress{{0, u"Saving"}, {100, u"Done"}}));
  std::ifstream pdf(U8(this->Path("out.PDF")), std::ios::binary);
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_EQ(control.DocumentFileName(), u"");
  control.SaveToFile(this->Path("book.xlsx"));
  control.SaveToFile(this->Path("again.pdf"));
  EXPECT_EQ(control.DocumentFileName(), this->Path("book.xlsx"));

  test::PutCell(this->Sheet(), 1, 2, TCellValue::FromText(u"y"));
  this->Progress.clear();
  EXPECT_EQ(test::MessageOf([&] { control.SaveToFile(this->Path("x.txt")); }),
            u"Unsupported file format: " + this->Path("x.txt"));
  EXPECT_EQ(this->Progress, (TFilesProgress{{0, u"Saving"}, {50, u"Writing"}}));
  EXPECT_TRUE(control.Modified());
}

TYPED_TEST(SpreadsheetFiles, AFailedLoadLeavesWorkbookSelectionAndValuesAsTheyWere) {
  auto& control = this->Control();
  this->Authoring().Cell(u"A1").SetAsNumber(2);
  this->Authoring().Cell(u"B1").SetFormula(u"A1*3");
  control.Recalculate();
  control.SelectCell(3, 3);
  this->WriteBytes("bad.xlsx", "PK\x03\x04 this is not a package");
  struct TCase {
    std::u16string Name;
    std::u16string Message;
  };
  const std::vector<TCase> cases{
      {this->Path("bad.xlsx"), u""},
      {this->Path("missing.xlsx"), u"Cannot open file: " + this->Path("missing.xlsx")},
      // The format is decided before the file is opened: a missing .txt is refused as a format.
      {this->Path("missing.txt"), u"Unsupported file format: " + this->Path("missing.txt")},
  };
  for (const TCase& c : cases) {
    this->Progress.clear();
    const std::u16string message = test::MessageOf([&] { control.LoadFromFile(c.Name); });
    EXPECT_NE(message, u"(no exception)") << U8(c.Name);
    if (!c.Message.empty()) {
      // Refused before anything was read.
      EXPECT_EQ(message, c.Message);
      EXPECT_EQ(this->Progress, (TFilesProgress{{0, u"Loading"}}));
    }
    EXPECT_EQ(control.SheetCount(), 1);
    EXPECT_EQ(this->Authoring().Cell(u"B1").GetAsNumber(), 6) << U8(c.Name);
    EXPECT_EQ(control.ActiveCol(), 3);
    EXPECT_EQ(control.ActiveRow(), 3);
    // The evaluator still knows the formula's inputs.
    this->Authoring().Cell(u"A1").SetAsNumber(5);
    control.GridCellChanged();
    control.SelectCell(1, 1);
    control.GridCellChanged();
    EXPECT_EQ(this->Authoring().Cell(u"B1").GetAsNumber(), 15) << U8(c.Name);
    this->Authoring().Cell(u"A1").SetAsNumber(2);
    control.Recalculate();
    control.SelectCell(3, 3);
  }
}

TYPED_TEST(SpreadsheetFiles, AHeldFileLoadsReadOnlyOnceAndNewOrSaveAsElsewhereLiftsIt) {
  auto& control = this->Control();
  test::PutCell(this->Sheet(), 1, 1, TCellValue::FromText(u"held"));
  control.SaveToFile(this->Path("held.cvn"));
  for (const bool saveAs : {false, true}) {
    control.NewWorkbook();
    SetSharedOpenFuncForTesting([](const std::string&) {
      errno = EBUSY;
      return -1;
    });
    TScriptedDialogs script;
    control.LoadFromFile(this->Path("held.cvn"));
    SetSharedOpenFuncForTesting(nullptr);
    ASSERT_EQ(script.Messages().size(), 1u);
    EXPECT_EQ(script.Messages()[0].Message,
              "The file is open in another program. A read-only snapshot was loaded. Use Save As to save your "
              "changes.");
    EXPECT_TRUE(control.FileSnapshot());
    EXPECT_FALSE(control.ReadOnly());
    EXPECT_TRUE(control.GridView()->ReadOnly());
    EXPECT_FALSE(control.CanModifyContent());
    if (saveAs) {
      // Saving under the held name keeps the snapshot; another name ends it.
      control.SaveToFile(this->Path("held.cvn"));
      EXPECT_TRUE(control.FileSnapshot());
      control.SaveToFile(this->Path("mine.cvn"));
    } else {
      control.NewWorkbook();
    }
    EXPECT_FALSE(control.FileSnapshot());
    EXPECT_FALSE(control.GridView()->ReadOnly());
    EXPECT_TRUE(control.CanModifyContent());
    EXPECT_EQ(script.Messages().size(), 1u);
  }
}

TYPED_TEST(SpreadsheetFiles, ACsvOpensAsANewWorkbookOfOneSheetNamedAfterTheFileAndACsvSaveLeavesItModified) {
  auto& control = this->Control();
  test::PutCell(this->Sheet(), 3, 3, TCellValue::FromText(u"old"));
  this->Sheet().MergeRange(TCellRange::FromA1(u"A1:B2"));
  (void)control.AddSheet(u"Other");
  const struct {
    const char* File;
    const char16_t* Sheet;
  } cases[] = {
      {"Sales q1.csv", u"Sales q1"},
      {"a[1]_b.csv", u"a_1__b"},
      {"a-very-long-file-name-of-forty-characters.csv", u"a-very-long-file-name-of-forty-"},
  };
  for (const auto& c : cases) {
    this->WriteBytes(c.File, "Name,Qty\nPens,12\n");
    control.LoadFromFile(this->Path(c.File));
    ASSERT_EQ(control.SheetCount(), 1) << c.File;
    TWorksheet& first = *control.Workbook()->GetSheet(0);
    EXPECT_EQ(first.Name, c.Sheet);
    EXPECT_EQ(first.GetCell(TCellAddress{1, 1}).Value.Text, u"Name");
    EXPECT_EQ(first.GetCell(TCellAddress{1, 2}).Value.Text, u"Pens");
    EXPECT_EQ(first.GetCell(TCellAddress{2, 2}).Value.Number, 12);
    EXPECT_EQ(first.GetCell(TCellAddress{3, 3}).Value.Kind, cvkEmpty);
    int32_t cols = 0;
    int32_t rows = 0;
    EXPECT_FALSE(first.GetMergeSpan(1, 1, cols, rows));
    EXPECT_FALSE(control.Modified());
    EXPECT_EQ(control.DocumentFileName(), this->Path(c.File));
  }
  // The file holds the sheet's texts only: an edit saved as CSV stays unsaved.
  test::PutCell(this->Sheet(), 4, 4, TCellValue::FromText(u"new"));
  control.GridCellChanged();
  control.SaveToFile(this->Path("out.csv"));
  EXPECT_TRUE(control.Modified());
}

TYPED_TEST(SpreadsheetFiles, AStreamOfUnknownFormatReadsAsCsvAndANativeStreamRoundTripsWithItsSheetsBound) {
  auto& control = this->Control();
  std::istringstream csv("a,1\nb,2\n");
  control.LoadFromStream(csv, ffAuto);
  EXPECT_EQ(this->Sheet().GetCell(TCellAddress{1, 2}).Value.Text, u"b");
  EXPECT_EQ(this->Sheet().GetCell(TCellAddress{2, 2}).Value.Number, 2);
  std::ostringstream native;
  control.SaveToStream(native, ffCvn);
  control.NewWorkbook();
  std::istringstream back(native.str());
  control.LoadFromStream(back, ffCvn);
  EXPECT_EQ(this->Sheet().GetCell(TCellAddress{1, 1}).Value.Text, u"a");

  // A stream's new sheets report their edits with the value they held.
  TWorkbook source;
  source.AddSheet(u"Two");
  test::PutCell(*source.GetSheet(1), 2, 2, TCellValue::FromText(u"b2"));
  std::istringstream in(test::SaveNativeText(source));
  control.LoadFromStream(in, ffCvn);
  ASSERT_EQ(control.SheetCount(), 2);
  control.SetActiveSheetIndex(1);
  std::vector<TCellAddress> reported;
  std::vector<std::u16string> olds;
  control.OnCellChanged = [&](TObject*, int32_t, const TCellAddress& AAddress, const TCellValue& AOld, TCellValue&) {
    reported.push_back(AAddress);
    olds.push_back(AOld.Text);
  };
  test::PutCell(this->Sheet(), 2, 2, TCellValue::FromText(u"new"));
  control.GridCellChanged();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].Col, 2);
  EXPECT_EQ(reported[0].Row, 2);
  EXPECT_EQ(olds[0], u"b2");
}

}  // namespace
}  // namespace corvanite
