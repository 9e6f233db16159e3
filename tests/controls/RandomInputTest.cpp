// Each control under a seeded random sequence of keys, typing, clicks, drags,
// wheel turns, pastes, undo and redo (offscreen): nothing crashes, and once
// every step is undone the workbook is the one it started from.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "RandomControlInput.h"
#include "StructureDump.h"

namespace corvanite {
namespace {

constexpr int kRandomInputSteps = 160;
constexpr auto kRandomInputTimeCap = std::chrono::seconds(20);

template <class THarness>
class SpreadsheetRandomInput : public ::testing::Test {};
TYPED_TEST_SUITE(SpreadsheetRandomInput, test::TBothControls, test::TControlNames);

TYPED_TEST(SpreadsheetRandomInput, EverythingUndoneGivesBackTheStartingWorkbook) {
  using TClipboard = typename TypeParam::TClipboard;
  const auto memory = std::make_shared<TMemoryClipboard>();
  for (const uint32_t seed : {1u, 2u, 3u}) {
    TypeParam harness(700, 450);
    auto& control = harness.Control();
    SetClipboardBackend(memory);
    TClipboard::ClearInternal();
    test::FillRandomInputStart(*control.ActiveSheet());
    control.Workbook()->UndoManager().Clear();
    control.Workbook()->UndoManager().SetMaxLevels(100000);
    control.Evaluator()->RecalculateAll();
    harness.Show();
    const std::string start = test::Dump(*control.Workbook(), false);

    test::TRandomInputDriver driver;
    driver.Area = harness.ViewSize();
    driver.Key = [&](int AKey, Qt::KeyboardModifiers AModifiers) { harness.Key(AKey, AModifiers); };
    driver.Type = [&](const QString& AText) { harness.Type(AText); };
    driver.Click = [&](QPoint AAt, bool ATwice, Qt::KeyboardModifiers AModifiers) {
      harness.Click(AAt, ATwice, AModifiers);
    };
    driver.Drag = [&](QPoint AFrom, QPoint ATo) { harness.Drag(AFrom, ATo); };
    driver.Wheel = [&](int ADelta, Qt::KeyboardModifiers AModifiers) { harness.Wheel(ADelta, AModifiers); };
    driver.SetClipboardText = [&](const std::u16string& AText) {
      TClipboard::ClearInternal();
      if (memory->Open()) {
        memory->Clear();
        (void)memory->SetText(AText);
        memory->Close();
      }
    };
    driver.Paste = [&](int AMode) {
      switch (AMode) {
        case 0: control.PasteAll(); break;
        case 1: control.PasteValues(); break;
        case 2: control.PasteFormulas(); break;
        default: control.PasteFormats(); break;
      }
    };
    driver.Undo = [&] { control.Undo(); };
    driver.Redo = [&] { control.Redo(); };

    std::vector<std::string> log;
    const auto began = std::chrono::steady_clock::now();
    for (int done = 0; done < kRandomInputSteps && std::chrono::steady_clock::now() - began < kRandomInputTimeCap;
         done += 20) {
      test::RunRandomInput(driver, seed * 1000 + static_cast<uint32_t>(done), 20, log);
      TypeParam::Flush();
    }
    // A running edit is dropped, then every step undone.
    if (harness.View().IsEditingNow()) harness.Key(Qt::Key_Escape);
    ASSERT_FALSE(harness.View().IsEditingNow()) << test::LastSteps(log);
    for (int guard = 0; control.CanUndo() && guard < 100000; ++guard) control.Undo();
    control.Evaluator()->RecalculateAll();
    EXPECT_EQ(test::Dump(*control.Workbook(), false), start) << "seed " << seed << test::LastSteps(log);
    harness.Hide();
  }
  SetClipboardBackend(nullptr);
  TClipboard::ClearInternal();
}

}  // namespace
}  // namespace corvanite
