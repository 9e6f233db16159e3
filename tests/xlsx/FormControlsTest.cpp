// Form controls and pictures through a save, against a package written by
// another program (tests/data/xlsx/make_form_controls_fixture.py): the
// buttons' VML shapes come back with their macros, captions and anchors,
// beside the sheet's notes or alone, and the pictures with their media.

#include <gtest/gtest.h>

#include <sstream>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Comments.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.IO.Native.h"
#include "Corvanite.IO.Xlsx.Reader.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "XlsxWriterSupport.h"

using namespace corvanite;
using namespace corvanite::xlsx_writer_test;

namespace {

const std::string kControlsFile = std::string(CORVANITE_TEST_DATA_DIR) + "/xlsx/controls.xlsx";

// The VML facts of the client data and text boxes of a part's shapes, which
// a save must keep (the shapes' ids and z order it gives again).
std::vector<std::string> ControlFacts(TZipReader& AZip, const std::string& APart) {
  std::vector<std::string> facts;
  for (const std::string& fact : PartFacts(AZip.ReadPart(APart)))
    if (fact.find("ClientData") != std::string::npos || fact.find("textbox") != std::string::npos ||
        fact.find("@o:button") != std::string::npos)
      facts.push_back(fact);
  return facts;
}

}  // namespace

TEST(XlsxFormControls, ButtonsAndPicturesSurviveASave) {
  TWorkbook wb;
  std::vector<TXlsxLoadNote> notes;
  TXlsxReader::LoadFromFile(wb, U16(kControlsFile), {}, &notes);
  EXPECT_TRUE(notes.empty());
  const TWorksheet& buttons = *wb.GetSheet(0);
  const TWorksheet& alone = *wb.GetSheet(1);
  ASSERT_EQ(buttons.FormControls.size(), 1u);
  EXPECT_EQ(buttons.FormControls[0].ObjectType, u"Button");
  EXPECT_NE(buttons.FormControls[0].ShapeXml.find(u"say_hello"), std::u16string::npos);
  EXPECT_EQ(buttons.Comments().Count(), 1);
  ASSERT_EQ(alone.FormControls.size(), 2u);
  ASSERT_EQ(buttons.Drawings().Count(), 3);

  const std::string bytes = SaveToBytes(wb);
  auto original = OpenPackage(ReadFile(kControlsFile));
  auto ours = OpenPackage(bytes);
  // The sheet without notes has its VML part and no comments part.
  const std::string rels1 = PartText(*ours, "xl/worksheets/_rels/sheet1.xml.rels");
  const std::string rels2 = PartText(*ours, "xl/worksheets/_rels/sheet2.xml.rels");
  EXPECT_NE(rels1.find("/comments\""), std::string::npos);
  EXPECT_NE(rels2.find("vmlDrawing"), std::string::npos);
  EXPECT_EQ(rels2.find("/comments\""), std::string::npos);
  EXPECT_NE(PartText(*ours, "xl/worksheets/sheet2.xml").find("<legacyDrawing"), std::string::npos);
  EXPECT_FALSE(ours->Contains("xl/comments2.xml"));
  EXPECT_NE(PartText(*ours, "xl/drawings/vmlDrawing2.vml").find("id=\"_x0000_t201\""), std::string::npos);
  const std::vector<std::string> before = ControlFacts(*original, "xl/drawings/vmlDrawing2.vml");
  const std::vector<std::string> after = ControlFacts(*ours, "xl/drawings/vmlDrawing2.vml");
  EXPECT_EQ(after, before);
  const std::string first = PartText(*ours, "xl/drawings/vmlDrawing1.vml");
  for (const char* kept : {"ObjectType=\"Button\"", "<x:FmlaMacro>[0]!say_hello</x:FmlaMacro>", ">Press Me<",
                           "ObjectType=\"Note\""})
    EXPECT_NE(first.find(kept), std::string::npos) << kept << "\n" << first;

  TWorkbook again;
  TXlsxReader::LoadFromBytes(again, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(again.GetSheet(0)->FormControls, buttons.FormControls);
  EXPECT_EQ(again.GetSheet(1)->FormControls, alone.FormControls);
  ASSERT_EQ(again.GetSheet(0)->Drawings().Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const TSheetDrawing& a = *buttons.Drawings().GetItem(i);
    const TSheetDrawing& b = *again.GetSheet(0)->Drawings().GetItem(i);
    EXPECT_EQ(b.Kind, sdkPicture);
    EXPECT_EQ(b.ImageBytes(), a.ImageBytes()) << i;
    // Where the picture stands and how large it is (a one-cell anchor has no far corner).
    const auto describe = [](const TDrawingAnchor& A) {
      std::string text = std::to_string(A.Kind) + " " + std::to_string(A.FromCol) + "," + std::to_string(A.FromRow) +
                         "+" + std::to_string(A.FromColOffEmu) + "," + std::to_string(A.FromRowOffEmu) + " ext " +
                         std::to_string(A.ExtCxEmu) + "x" + std::to_string(A.ExtCyEmu);
      if (A.Kind == dakTwoCell)
        text += " to " + std::to_string(A.ToCol) + "," + std::to_string(A.ToRow) + "+" +
                std::to_string(A.ToColOffEmu) + "," + std::to_string(A.ToRowOffEmu);
      if (A.Kind == dakAbsolute) text += " at " + std::to_string(A.PosXEmu) + "," + std::to_string(A.PosYEmu);
      return text;
    };
    EXPECT_EQ(describe(b.Anchor), describe(a.Anchor)) << i;
  }

  std::stringstream native;
  TCvnIO::SaveToStream(wb, native);
  TWorkbook fromNative;
  TCvnIO::LoadFromStream(fromNative, native);
  EXPECT_EQ(fromNative.GetSheet(1)->FormControls, alone.FormControls);
}
