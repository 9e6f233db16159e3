// Both controls' assistant hosts: a host needs a control, a clipboard picture
// lands at the active cell only after the user agrees, and a host whose
// control is gone answers so instead of touching it.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "Corvanite.AI.Host.Fmx.h"
#include "Corvanite.AI.Host.Vcl.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {
namespace {

// Each control's host class and the name its messages carry.
template <class THarness>
struct THostOf;
template <>
struct THostOf<test::TWidgetsControl> {
  using THost = TCorvaniteAIHost;
  static constexpr std::u16string_view kName = u"TCorvaniteAIHost";
};
template <>
struct THostOf<test::TQuickControl> {
  using THost = TFmxCorvaniteAIHost;
  static constexpr std::u16string_view kName = u"TFmxCorvaniteAIHost";
};

std::vector<uint8_t> SmallPicturePng() {
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(0xFF2040C0u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

template <class THarness>
class AIHost : public test::ControlTest<THarness> {
 protected:
  using THost = typename THostOf<THarness>::THost;
  void SetUp() override { SetClipboardBackend(Memory); }
  void TearDown() override { SetClipboardBackend(SavedClipboard); }

  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> SavedClipboard = ClipboardBackend();
};
TYPED_TEST_SUITE(AIHost, test::TBothControls, test::TControlNames);

TYPED_TEST(AIHost, WithoutAControlCreatingRaises) {
  using THost = typename TestFixture::THost;
  try {
    (void)THost::Create(nullptr);
    FAIL() << "created without a control";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), std::u16string(THostOf<TypeParam>::kName) + u": spreadsheet is nil");
  }
}

TYPED_TEST(AIHost, AClipboardPictureIsPastedAtTheActiveCellOnlyAfterAYes) {
  auto& control = this->Control();
  const auto host = TestFixture::THost::Create(&control);
  control.SelectCell(3, 4);
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrYes);
    EXPECT_EQ(host->PastePicture(), u"Error: no image on clipboard");
  }
  ASSERT_TRUE(this->Memory->Open());
  this->Memory->Clear();
  (void)this->Memory->SetData(u"PNG", SmallPicturePng());
  this->Memory->Close();
  TWorksheet& sheet = *control.ActiveSheet();
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrNo);
    EXPECT_EQ(host->PastePicture(), u"Error: the user declined");
    EXPECT_EQ(sheet.Drawings().Count(), 0);
  }
  TScriptedDialogs dialogs;
  dialogs.AnswerMessage(mrYes);
  EXPECT_EQ(host->PastePicture(), u"Pasted picture from clipboard");
  ASSERT_EQ(sheet.Drawings().Count(), 1);
  EXPECT_EQ(sheet.Drawings().GetItem(0)->Anchor.FromCol, 3);
  EXPECT_EQ(sheet.Drawings().GetItem(0)->Anchor.FromRow, 4);
  EXPECT_TRUE(control.Modified());
}

TYPED_TEST(AIHost, AHostWhoseControlIsGoneAnswersSo) {
  using TSpreadsheet = typename TypeParam::TSpreadsheet;
  auto control = std::make_unique<TSpreadsheet>();
  const auto host = TestFixture::THost::Create(control.get());
  EXPECT_EQ(host->GetSheetName(0), u"Sheet1");
  control.reset();
  EXPECT_EQ(host->Spreadsheet(), nullptr);
  EXPECT_EQ(host->GetWorkbook(), nullptr);
  EXPECT_EQ(host->GetSheetCount(), 0);
  for (const std::u16string& answer : {host->GetSheetName(0), host->SetZoom(50), host->FreezePanes(1, 1),
                                       host->DeleteSheet(0)})
    EXPECT_EQ(answer, u"Error: spreadsheet is gone");
  EXPECT_FALSE(host->AllowEdit());
  EXPECT_THROW(host->InsertRows(1, 1), Exception);
  EXPECT_THROW(host->SetCells({TCorvaniteAICellWrite{u"A1", u"number", u"", 1, false}}), Exception);
  EXPECT_EQ(
      Utf16ToUtf8(CorvaniteAIExecuteTool(host.get(), TCorvaniteAIToolCall{u"id", u"activate_sheet", u"{\"index\":0}"}))
          .rfind("Error:", 0),
      0u);
  host->InvalidateUI();
  host->Recalculate();
}

}  // namespace
}  // namespace corvanite
