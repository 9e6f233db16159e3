// The assistant host of the Widgets control over a real control and
// workbook: its own texts, the paste modes, keyed sorting, the permission
// gate and the effective permissions, the questions put to the user, the
// sheet commands that rebuild the tabs, pictures from files and from a local
// web server, and a control destroyed while the user is asked.

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../print/PdfTestSupport.h"
#include "Corvanite.AI.Host.Vcl.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.GridView.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.WebPolicy.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "LocalHttpServer.h"
#include "PrintTestSupport.h"
#include "RasterSurface.h"

namespace corvanite {
namespace {

// A PNG file whose header names the size and whose only data chunk is empty:
// it can be measured but not decoded.
std::string PngHeaderOfSize(uint32_t AWidth, uint32_t AHeight) {
  std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  auto chunk = [&bytes](const char* AType, const std::string& AData) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(AData.size() >> shift));
    const std::string body = std::string(AType) + AData;
    uint32_t crc = 0xFFFFFFFFu;
    for (const char b : body) {
      crc ^= static_cast<uint8_t>(b);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    bytes += body;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(crc >> shift));
  };
  std::string header;
  for (const uint32_t v : {AWidth, AHeight})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(v >> shift));
  header.append({8, 6, 0, 0, 0});  // depth 8, RGBA, default methods
  chunk("IHDR", header);
  chunk("IDAT", "");
  chunk("IEND", "");
  return bytes;
}

std::string SmallPng() {
  const std::vector<uint8_t> png = test::PngOf(4, 3, std::vector<uint32_t>(12, 0xFF2040C0u));
  return std::string(png.begin(), png.end());
}

void WriteFile(const std::string& APath, const std::string& ABytes) {
  std::ofstream(APath, std::ios::binary) << ABytes;
}

class AIHost : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClipboardBackend(Memory);
    TCorvaniteClipboard::ClearInternal();
    Control.SetPixelsPerInchOverride(96);
    Control.resize(900, 500);
  }
  void TearDown() override {
    TCorvaniteClipboard::ClearInternal();
    SetClipboardBackend(SavedClipboard);
  }
  TWorksheet& Sheet() { return *Control.ActiveSheet(); }
  TCell At(const char16_t* AA1) { return Sheet().GetCell(TCellAddress::FromA1(AA1)); }
  void PutNumber(const char16_t* AA1, double AValue) {
    TCell cell;
    cell.Value = TCellValue::FromNumber(AValue);
    Sheet().SetCell(TCellAddress::FromA1(AA1), cell);
  }
  std::string Tool(const char* AName, const char* AArgs) {
    return Utf16ToUtf8(CorvaniteAIExecuteTool(Host.get(), TCorvaniteAIToolCall{u"id", U16(AName), U16(AArgs)}));
  }

  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> SavedClipboard = ClipboardBackend();
  TCorvanite Control;
  std::shared_ptr<TCorvaniteAIHost> Host = TCorvaniteAIHost::Create(&Control);
};

TEST_F(AIHost, TheAdaptersOwnTextsAndAnEvaluationThatWritesNothing) {
  PutNumber(u"A1", 5);
  EXPECT_EQ(Host->EvaluateFormula(u"SUM(1,2)"), u"Evaluated =SUM(1,2) => 3");
  EXPECT_EQ(Host->EvaluateFormula(u"=A1*2"), u"Evaluated =A1*2 => 10");
  EXPECT_EQ(Host->EvaluateFormula(u"   "), u"Error: formula required");
  EXPECT_EQ(Sheet().UsedMaxRow(), 1);
  EXPECT_EQ(Sheet().UsedMaxCol(), 1);
  EXPECT_FALSE(Control.CanUndo());

  EXPECT_EQ(Host->SetZoom(1000), u"Zoom set to 400%");
  EXPECT_EQ(Control.Zoom(), 400);
  EXPECT_EQ(Host->SetZoom(5), u"Zoom set to 10%");
  EXPECT_EQ(Host->UndoEdit(), u"Nothing to undo");
  EXPECT_EQ(Host->RedoEdit(), u"Nothing to redo");
  EXPECT_EQ(Host->SetSheetRtl(true), u"Sheet RTL=True");
  EXPECT_TRUE(Control.SheetRightToLeft());
  // No flag present: nothing changes, the flags in force are reported.
  EXPECT_EQ(Host->SetViewFlags(false, false, false, false, false, false, false, false),
            u"View flags grid=True headers=True formulas=False zeros=True");
  EXPECT_EQ(Host->SetViewFlags(false, false, true, false, true, false, true, false),
            u"View flags grid=False headers=True formulas=True zeros=True");
  EXPECT_FALSE(Control.ShowGridLines());

  Host->SetNamedRange(u"Rate", u"=Sheet1!$A$1");
  EXPECT_EQ(Host->DeleteNamedRange(u"Missing"), u"Error: named range not found: Missing");
  EXPECT_EQ(Host->GetNamedRangeNames().size(), 1u);
  EXPECT_EQ(Host->DeleteNamedRange(u"Rate"), u"Deleted named range Rate");
  EXPECT_TRUE(Host->GetNamedRangeNames().empty());
}

TEST_F(AIHost, ARangeOperationSelectsItsRangeAndFreezingTakesWhatTheControlKept) {
  EXPECT_EQ(Host->GetSelectionA1(), u"A1");
  TCorvaniteAIFormatSpec bold;
  bold.HasFont = true;
  bold.Font.Bold = true;
  Host->FormatRange(u"B2:C3", bold);
  EXPECT_EQ(Host->GetSelectionA1(), u"B2:C3");
  EXPECT_TRUE(Sheet().ResolveFormat(TCellAddress{3, 3}, &Control.Workbook()->StyleSheet()).Font.Bold);

  EXPECT_EQ(Host->FreezePanes(-3, 2), u"Froze 0 row(s) and 2 column(s)");
  EXPECT_EQ(Control.FrozenRows(), 0);
  EXPECT_EQ(Control.FrozenCols(), 2);
}

TEST_F(AIHost, PasteModesTakeTheTrimmedLowerCasedWordAndPasteByIt) {
  PutNumber(u"A1", 2);
  Sheet().SetCell(TCellAddress::FromA1(u"A2"), [] {
    TCell cell;
    cell.Value = TCellValue::FromFormula(u"=$A$1*3");
    return cell;
  }());
  Control.Recalculate();
  struct TCase {
    const char16_t* Mode;
    const char16_t* Result;
    bool PastesFormula;
  };
  const TCase cases[] = {
      {u"  Values ", u"Pasted (values)", false},
      {u"", u"Pasted (all)", true},
      {u"xyz", u"Pasted (xyz)", true},
  };
  int32_t row = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Mode));
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrYes);
    dialogs.AnswerMessage(mrYes);
    EXPECT_EQ(Host->CopyRange(u"A2"), u"Copied A2");
    Control.SelectCell(3, row);
    EXPECT_EQ(Host->Paste(c.Mode), c.Result);
    const TCell pasted = Sheet().GetCell(TCellAddress{3, row});
    EXPECT_EQ(pasted.Value.Kind == cvkFormula, c.PastesFormula);
    EXPECT_EQ((pasted.HasCachedValue ? pasted.CachedValue : pasted.Value).ToDisplayString(), u"6");
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Messages()[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(dialogs.Messages()[1].Default, TMsgDlgBtn::mbNo);
    ++row;
  }

  // Refused at the question: nothing is copied or pasted.
  TScriptedDialogs dialogs;
  dialogs.AnswerMessage(mrNo);
  dialogs.AnswerMessage(mrNo);
  Control.SelectCell(3, 9);
  EXPECT_EQ(Host->CutRange(u"A1"), u"Error: the user declined");
  EXPECT_EQ(At(u"A1").Value.Number, 2);
  EXPECT_EQ(Host->Paste(u"all"), u"Error: the user declined");
  EXPECT_TRUE(Sheet().GetCell(TCellAddress{3, 9}).Value.IsEmpty());
}

TEST_F(AIHost, KeyedSortReadsEachKeyWithItsDefaultsAndRefusesAKeyThatIsNoObject) {
  auto put = [this] {
    const double rows[3][2] = {{1, 30}, {2, 10}, {3, 20}};
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 2; ++c) {
        TCell cell;
        cell.Value = TCellValue::FromNumber(rows[r][c]);
        Sheet().SetCell(TCellAddress{c + 1, r + 1}, cell);
      }
  };
  auto firstColumn = [this] {
    std::vector<double> values;
    for (int32_t r = 1; r <= 3; ++r) values.push_back(Sheet().GetCell(TCellAddress{1, r}).Value.Number);
    return values;
  };
  struct TCase {
    const char16_t* Keys;
    std::vector<double> Column;
    bool Fails;
  };
  const TCase cases[] = {
      {uR"([{"col":2,"ascending":false}])", {1, 3, 2}, false},
      {u"[{}]", {1, 2, 3}, false},
      {u"[1]", {1, 2, 3}, true},
      {u"not json", {1, 2, 3}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Keys));
    put();
    if (c.Keys == std::u16string_view(u"[{}]")) {
      // Start from a shuffled first column so the default key has work to do.
      Host->SortRangeKeys(u"A1:B3", uR"([{"col":2}])", false);
      EXPECT_EQ(firstColumn(), (std::vector<double>{2, 3, 1}));
    }
    const std::u16string result = Host->SortRangeKeys(u"A1:B3", c.Keys, false);
    EXPECT_EQ(result.starts_with(u"Error:"), c.Fails) << Utf16ToUtf8(result);
    EXPECT_EQ(firstColumn(), c.Column);
  }
  EXPECT_EQ(Host->SortRangeKeys(u"A1:B3", u"[1]", false), u"Error: invalid sort key");
  EXPECT_EQ(Host->SortRangeKeys(u"A1:B3", u"{", false), u"Error: keys must be a JSON array of {col, ascending}");
}

TEST_F(AIHost, ARefusedSheetCommandNeverReportsSuccess) {
  Control.AddSheet(u"Second");
  Control.ProtectStructure();
  // Adding: the interface answers with an index, so the refusal raises and the tool says so.
  EXPECT_THROW((void)Host->AddSheet(u"Third"), Exception);
  EXPECT_EQ(Tool("add_sheet", R"({"name":"Third"})").rfind("Error:", 0), 0u);
  EXPECT_EQ(Control.SheetCount(), 2);
  EXPECT_EQ(Host->DeleteSheet(1).rfind(u"Error:", 0), 0u);
  EXPECT_EQ(Host->MoveSheet(1, 0).rfind(u"Error:", 0), 0u);
  EXPECT_EQ(Host->DuplicateSheet(0, u"Copy").rfind(u"Error:", 0), 0u);
  EXPECT_EQ(Control.SheetCount(), 2);
  EXPECT_EQ(Host->GetSheetName(1), u"Second");

  Control.UnprotectStructure();
  EXPECT_EQ(Host->AddSheet(u"Third"), 2);
  EXPECT_EQ(Host->DeleteSheet(1), u"Deleted sheet [1] \"Second\"");
  EXPECT_EQ(Host->DeleteSheet(5).rfind(u"Error:", 0), 0u);
  EXPECT_EQ(Control.SheetCount(), 2);
}

TEST_F(AIHost, MovedAndDuplicatedSheetsGetTabsThatActivateThem) {
  Control.show();
  ASSERT_TRUE(Control.RenameSheet(0, u"A"));
  Control.AddSheet(u"B");
  Control.AddSheet(u"C");
  Control.SetActiveSheetIndex(0);
  ASSERT_TRUE(Host->MoveSheet(0, 2).starts_with(u"Moved"));
  EXPECT_EQ(Host->GetSheetName(0), u"B");
  EXPECT_EQ(Host->GetActiveSheetIndex(), 2);
  // What the user sees and clicks: the tab by its caption.
  auto click = [this](std::u16string_view ACaption) {
    for (TSheetTab* tab : Control.SheetTabs()->Tabs())
      if (tab->TabCaption == ACaption) QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(5, 5));
    return Control.ActiveSheet()->Name;
  };
  std::vector<std::u16string> captions;
  for (const TSheetTab* tab : Control.SheetTabs()->Tabs()) captions.push_back(tab->TabCaption);
  EXPECT_EQ(captions, (std::vector<std::u16string>{u"B", u"C", u"A"}));
  EXPECT_EQ(click(u"C"), u"C");
  EXPECT_EQ(click(u"B"), u"B");

  ASSERT_TRUE(Host->DuplicateSheet(0, u"B2").starts_with(u"Duplicated"));
  EXPECT_EQ(Control.SheetTabs()->Tabs().size(), 4u);
  EXPECT_EQ(click(u"B2"), u"B2");
  // The copy's edits reach the grid view's change record like any sheet's.
  const uint64_t changes = Control.GridView()->CellChangeCount();
  Host->SetCells({TCorvaniteAICellWrite{u"A1", u"number", u"", 7, false}});
  EXPECT_EQ(At(u"A1").Value.Number, 7);
  EXPECT_GT(Control.GridView()->CellChangeCount(), changes);
}

TEST_F(AIHost, EffectivePermissionsAndTheGateBeforeEveryChange) {
  struct TCase {
    const char* Name;
    std::function<void(TCorvanite&)> Setup;
    bool Edit, Format, Insert, Delete;
  };
  const TCase cases[] = {
      {"editable", [](TCorvanite&) {}, true, true, true, true},
      {"read-only", [](TCorvanite& c) { c.SetReadOnly(true); }, false, false, false, false},
      {"snapshot", [](TCorvanite& c) { c.SetFileSnapshot(true); }, false, false, false, false},
      {"protected sheet", [](TCorvanite& c) { c.Protect(); }, false, false, false, false},
      {"protected, formatting allowed",
       [](TCorvanite& c) {
         c.Protect();
         c.Protection().SetAllowFormatCells(true);
       },
       false, true, false, false},
      {"no deleting", [](TCorvanite& c) { c.Behavior().SetAllowDelete(false); }, true, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCorvanite control;
    const auto host = TCorvaniteAIHost::Create(&control);
    c.Setup(control);
    EXPECT_EQ(host->AllowEdit(), c.Edit);
    EXPECT_EQ(host->AllowFormat(), c.Format);
    EXPECT_EQ(host->AllowInsert(), c.Insert);
    EXPECT_EQ(host->AllowDelete(), c.Delete);
    if (!c.Edit) {
      EXPECT_THROW(host->SetCells({TCorvaniteAICellWrite{u"A1", u"text", u"injected", 0, false}}), Exception);
      EXPECT_TRUE(control.ActiveSheet()->GetCell(TCellAddress{1, 1}).Value.IsEmpty());
      EXPECT_EQ(host->SetHyperlink(u"A1", u"https://example.com").rfind(u"Error:", 0), 0u);
      EXPECT_EQ(host->FillRange(u"A1:A5", u"down").rfind(u"Error:", 0), 0u);
      EXPECT_TRUE(control.ActiveSheet()->Hyperlinks().empty());
    }
  }

  // Through the tools, as the model would ask it.
  Control.SetReadOnly(true);
  EXPECT_EQ(Tool("set_cells", R"({"cells":[{"address":"B2","kind":"text","text":"x"}]})").rfind("Error:", 0), 0u);
  EXPECT_TRUE(At(u"B2").Value.IsEmpty());
}

TEST_F(AIHost, UnprotectingAndPrintingAskTheUserFirst) {
  Control.Protect();
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrNo);
    EXPECT_EQ(Host->ProtectSheet(false), u"Error: the user declined");
    EXPECT_TRUE(Sheet().Protected);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].Message.find("Sheet1"), std::string::npos);
  }
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrYes);
    EXPECT_EQ(Host->ProtectSheet(false), u"Sheet unprotected");
    EXPECT_FALSE(Sheet().Protected);
  }
  test::TPdfTempDir dir;
  test::PdfPrinter(dir.File("printed.pdf"));
  test::FillPages(Sheet(), 1);
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrNo);
    EXPECT_EQ(Host->PrintSheet(true), u"Error: the user declined");
    EXPECT_TRUE(dialogs.DialogTitles().empty());
  }
  {
    // Yes to the question, then the print dialog is cancelled.
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrYes);
    EXPECT_EQ(Host->PrintSheet(true), u"Error: printing was cancelled or failed");
    EXPECT_EQ(dialogs.DialogTitles().size(), 1u);
  }
  {
    TScriptedDialogs dialogs;
    dialogs.AnswerMessage(mrYes);
    EXPECT_EQ(Host->PrintSheet(false), u"Print started");
    EXPECT_TRUE(std::filesystem::exists(dir.File("printed.pdf")));
  }
}

TEST_F(AIHost, PicturesFromFilesAreImagesWithinTheSideLimit) {
  test::TPdfTempDir dir;
  WriteFile(dir.File("notes.txt"), "not a picture");
  WriteFile(dir.File("fake.png"), "plain text in a png name");
  WriteFile(dir.File("huge.png"), PngHeaderOfSize(100000, 10));
  WriteFile(dir.File("small.png"), SmallPng());
  struct TCase {
    const char* File;
    const char16_t* Prefix;
  };
  const TCase cases[] = {
      {"notes.txt", u"Error: not an image file: "},
      {"fake.png", u"Error: not an image file: "},
      {"huge.png", u"Error: picture too large: 100000 x 10 px"},
      {"missing.png", u"Error: file not found: "},
      {"small.png", u"Inserted picture (small.png) at B2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const std::u16string path = U16(dir.File(c.File));
    const std::u16string result = Host->InsertPictureEx(u" File ", path, u"B2", 0, 0);
    EXPECT_TRUE(result.starts_with(c.Prefix)) << Utf16ToUtf8(result);
  }
  EXPECT_EQ(Sheet().Drawings().Count(), 1);
  EXPECT_TRUE(Control.Modified());
}

TEST_F(AIHost, PicturesFromTheWebPassTheWebPolicy) {
  test::TLocalHttpServer server;
  server.Set("/logo.png", SmallPng(), {"Content-Type: image/png"});
  const std::u16string url = U16(server.Url("/logo.png"));
  {
    const TWebPolicyScope policy(TWebPolicySettings{});
    EXPECT_EQ(Host->InsertPictureEx(u"url", url, u"C3", 0, 0), u"Error: url not allowed: " + url);
    EXPECT_EQ(Sheet().Drawings().Count(), 0);
  }
  TWebPolicySettings local;
  local.Allowlist = {"127.0.0.1"};
  const TWebPolicyScope policy(local);
  EXPECT_EQ(Host->InsertPictureEx(u"URL", url, u"C3", 0, 0), u"Inserted picture (" + url + u") at C3");
  EXPECT_EQ(Sheet().Drawings().Count(), 1);
  // Only http and https, also for an allowed address.
  for (const char16_t* other : {u"file:///etc/hosts", u"ftp://127.0.0.1/logo.png"})
    EXPECT_TRUE(Host->InsertPictureEx(u"url", other, u"D4", 0, 0).starts_with(u"Error:")) << Utf16ToUtf8(other);
  EXPECT_EQ(Sheet().Drawings().Count(), 1);

  // A formula the assistant evaluates fetches only under the policy and the workbook's permission.
  server.Set("/rate", "1.25", {"Content-Type: text/plain"});
  const std::u16string formula = u"WEBSERVICE(\"" + U16(server.Url("/rate")) + u"\")";
  Control.Workbook()->SetWebFetchAllowed(false);
  EXPECT_NE(Host->EvaluateFormula(formula), u"Evaluated =" + formula + u" => 1.25");
  EXPECT_EQ(server.Hits("/rate"), 0);
  Control.Workbook()->SetWebFetchAllowed(true);
  EXPECT_EQ(Host->EvaluateFormula(formula), u"Evaluated =" + formula + u" => 1.25");
  EXPECT_EQ(server.Hits("/rate"), 1);
}

TEST_F(AIHost, AControlDestroyedWhileTheUserIsAskedIsNotTouchedAfterwards) {
  auto control = std::make_unique<TCorvanite>();
  const auto host = TCorvaniteAIHost::Create(control.get());
  control->Protect();
  const TDialogService saved = DialogService();
  DialogService().MessageDialog = [&](const std::string&, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) {
    control.reset();
    return mrYes;
  };
  EXPECT_EQ(host->ProtectSheet(false), u"Error: spreadsheet is gone");
  EXPECT_EQ(host->Paste(u"all"), u"Error: spreadsheet is gone");
  DialogService() = saved;
}

}  // namespace
}  // namespace corvanite
