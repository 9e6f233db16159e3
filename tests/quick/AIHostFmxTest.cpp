// The assistant host of the Qt Quick control over a real control: the
// selection text, frozen panes, sheet names refused through the tools, moved
// sheets reaching the tabs, and calls from a worker thread carried out on the
// user-interface thread.
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Corvanite.AI.Host.Fmx.h"
#include "Corvanite.AI.Tools.h"
#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.MainThread.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

class QuickAIHost : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(800, 500);
    Control = new TFmxCorvanite(Window.contentItem());
    Control->setSize(QSizeF(800, 500));
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Host = TFmxCorvaniteAIHost::Create(Control);
  }
  std::string Tool(const char* AName, const char* AArgs) {
    return Utf16ToUtf8(CorvaniteAIExecuteTool(Host.get(), TCorvaniteAIToolCall{u"id", U16(AName), U16(AArgs)}));
  }

  QQuickWindow Window;
  TFmxCorvanite* Control = nullptr;
  std::shared_ptr<TFmxCorvaniteAIHost> Host;
};

TEST_F(QuickAIHost, SelectionFreezingAndSheetsGoThroughTheControl) {
  EXPECT_EQ(Host->GetSelectionA1(), u"A1");
  Host->SelectRangeA1(u"B2:C4");
  EXPECT_EQ(Host->GetSelectionA1(), u"B2:C4");
  EXPECT_EQ(Control->ActiveCol(), 2);

  EXPECT_EQ(Host->FreezePanes(5, -1), u"Froze 5 row(s) and 0 column(s)");
  EXPECT_EQ(Control->FrozenRows(), 5);
  EXPECT_EQ(Control->FrozenCols(), 0);

  EXPECT_EQ(Host->AddSheet(u""), 1);
  EXPECT_EQ(Control->ActiveSheet()->Name, u"Sheet2");
  EXPECT_EQ(Tool("rename_sheet", R"({"index":1,"name":"a/b"})"), "Error: Invalid sheet name: a/b");
  EXPECT_EQ(Control->Workbook()->GetSheet(1)->Name, u"Sheet2");
  EXPECT_EQ(Tool("add_sheet", R"({"name":"a:b"})"), "Error: Invalid sheet name: a:b");
  EXPECT_EQ(Control->SheetCount(), 2);

  // A moved sheet's tab follows it.
  Control->Workbook()->GetSheet(0)->Name = u"A";
  Control->Workbook()->GetSheet(1)->Name = u"B";
  Control->SheetTabs()->RefreshTabs();
  EXPECT_FALSE(Host->MoveSheet(1, 0).starts_with(u"Error"));
  EXPECT_EQ(Control->Workbook()->GetSheet(0)->Name, u"B");
  int sheetChanges = 0;
  Control->OnSheetChanged = [&](TObject*) { ++sheetChanges; };
  EXPECT_FALSE(Host->DuplicateSheet(0, u"C").starts_with(u"Error"));
  EXPECT_EQ(Control->SheetCount(), 3);
  EXPECT_EQ(sheetChanges, 1);

  Control->Protection().SetProtectStructure(true);
  EXPECT_THROW(Host->RenameSheet(0, u"D"), Exception);
  EXPECT_EQ(Control->Workbook()->GetSheet(0)->Name, u"B");
}

TEST_F(QuickAIHost, CallsFromAWorkerThreadRunOnTheUserInterfaceThread) {
  const std::thread::id uiThread = std::this_thread::get_id();
  TScriptedDialogs dialogs;
  std::thread::id askedOn;
  DialogService().MessageDialog = [&](const std::string&, TMsgDlgType, TMsgDlgButtons, TMsgDlgBtn) {
    askedOn = std::this_thread::get_id();
    return mrYes;
  };
  Control->Protect();
  Control->Protection().SetProtectStructure(true);
  std::atomic<bool> done{false};
  std::u16string zoom, unprotect;
  std::u16string refused;
  std::thread worker([&] {
    zoom = Host->SetZoom(150);
    unprotect = Host->ProtectSheet(false);
    Host->SetCells({TCorvaniteAICellWrite{u"B2", u"number", u"", 42, false}});
    try {
      (void)Host->AddSheet(u"X");
    } catch (const Exception& e) {
      refused = e.Message();
    }
    done = true;
  });
  const std::shared_ptr<IMainThreadDispatcher> dispatcher = GetMainThreadDispatcher();
  ASSERT_NE(dispatcher, nullptr);
  while (!done) dispatcher->ProcessPending(10);
  worker.join();
  EXPECT_EQ(zoom, u"Zoom set to 150%");
  EXPECT_EQ(Control->Zoom(), 150);
  EXPECT_EQ(unprotect, u"Sheet unprotected");
  EXPECT_EQ(askedOn, uiThread);
  EXPECT_FALSE(Control->ActiveSheet()->Protected);
  EXPECT_EQ(Control->ActiveSheet()->GetCell(TCellAddress{2, 2}).Value.Number, 42);
  EXPECT_EQ(refused, u"changing the sheets is not allowed (read-only or protected workbook)");
}

}  // namespace
}  // namespace corvanite
