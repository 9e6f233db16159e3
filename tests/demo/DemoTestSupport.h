#pragma once
// Cell reading helpers of the demo's tests, and the window fixture: the demo
// window offscreen with the assistant's settings and key in a scratch folder
// and every dialog answered by the test. The application (offscreen, Fusion,
// a pinned font) and the snapshots come from the widget tests' support, the
// scratch folders from the file tests'.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Demo.Window.h"
#include "Corvanite.Qt.Dialogs.h"
#include "FileTestSupport.h"

namespace corvanite {
class TWorksheet;
class TWorkbook;
}  // namespace corvanite

namespace corvanite::test {

// The text the cell shows through its number format.
[[nodiscard]] std::u16string Shown(const TWorkbook& ABook, const TWorksheet& ASheet, std::u16string_view AA1);
// The effective value as a number (0 for anything else).
[[nodiscard]] double NumberAt(const TWorksheet& ASheet, std::u16string_view AA1);
[[nodiscard]] std::u16string TextAt(const TWorksheet& ASheet, std::u16string_view AA1);

class TDemoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The next save dialog: the name filter chosen (when given), the file
  // named, accepted. ASuggested receives the name the dialog offered.
  void AnswerSaveDialog(const std::filesystem::path& AFile, const char* AFilter = nullptr,
                        std::u16string* ASuggested = nullptr);
  // The next message box built by the window: the button with that caption
  // clicked (the escape button for an empty caption); its buttons' captions
  // go to AButtons.
  void AnswerButton(const std::string& ACaption, std::vector<std::string>* AButtons = nullptr);

  testing_files::TTempFolder Dir;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TfrmDemo> Window;
};

}  // namespace corvanite::test
