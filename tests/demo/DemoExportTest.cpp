// The demo window's Save As and export commands, offscreen, writing real
// files into a scratch folder; the PDF is checked by qpdf and read back by
// pdftotext, the CSV texts are what the delimited format gives for the cells.
#include <QAction>
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Corvanite.Demo.Window.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "DemoTestSupport.h"
#include "FileTestSupport.h"
#include "GridViewTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

namespace fs = std::filesystem;
using testing_files::FolderEntries;
using testing_files::ReadAllBytes;
using testing_files::WriteAllBytes;

constexpr char kBom[] = "\xEF\xBB\xBF";

// Runs a command line; its exit status and standard output.
std::pair<int, std::string> RunCommand(const std::string& ACommand) {
  FILE* pipe = ::popen((ACommand + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class DemoExport : public test::TDemoWindowTest {
 protected:
  // Three sheets: "Sheet1" (active) with quoting cases, "Q1/Q2" and "Notes".
  void MakeBook() {
    Window->Action("actNew")->trigger();
    TCorvanite& sheet = Window->Sheet();
    TWorksheet& first = *sheet.ActiveSheet();
    test::PutCell(first, 1, 1, TCellValue::FromText(u"Name"));
    test::PutCell(first, 2, 1, TCellValue::FromText(u"Qty"));
    test::PutCell(first, 1, 2, TCellValue::FromText(u"Pens, blue"));
    test::PutCell(first, 2, 2, TCellValue::FromNumber(12));
    test::PutCell(first, 1, 3, TCellValue::FromText(u"say \"hi\""));
    test::PutCell(first, 2, 3, TCellValue::FromNumber(3.5));
    (void)sheet.AddSheet(u"Q1/Q2");
    test::PutCell(*sheet.ActiveSheet(), 1, 1, TCellValue::FromText(u"q"));
    (void)sheet.AddSheet(u"Notes");
    test::PutCell(*sheet.ActiveSheet(), 1, 1, TCellValue::FromText(u"n"));
    sheet.SetActiveSheetIndex(0);
  }
  [[nodiscard]] std::string Read(const std::string& AName) const { return ReadAllBytes(Dir.File(AName)); }
};

TEST_F(DemoExport, CsvAsksForDelimiterMarkAndScopeAndWritesWhatWasChosen) {
  MakeBook();
  const struct {
    const char* Delimiter;
    int Bom;
    const char* Scope;
    std::string Expected;
  } cases[] = {
      {";x", mrNo, "Selection", "Pens, blue;12\r\n\"say \"\"hi\"\"\";3.5\r\n"},
      {"T", mrYes, "Active sheet",
       std::string(kBom) + "Name\tQty\r\nPens, blue\t12\r\n\"say \"\"hi\"\"\"\t3.5\r\n"},
      {"", mrNo, "Active sheet", "Name,Qty\r\n\"Pens, blue\",12\r\n\"say \"\"hi\"\"\",3.5\r\n"},
  };
  for (const auto& c : cases) {
    Window->Sheet().SelectRange(1, 2, 2, 3);
    std::u16string suggested;
    AnswerSaveDialog(Dir.Path() / "out.txt", nullptr, &suggested);
    Dialogs.AnswerInput({true, {c.Delimiter}});
    Dialogs.AnswerMessage(c.Bom);
    std::vector<std::string> buttons;
    AnswerButton(c.Scope, &buttons);
    Window->Action("actExportCsv")->trigger();

    std::sort(buttons.begin(), buttons.end());  // the platform's button order
    EXPECT_EQ(buttons, (std::vector<std::string>{"Active sheet", "Entire workbook", "Selection"}));
    EXPECT_EQ(Read("out.csv"), c.Expected) << c.Delimiter;  // the extension changed to ".csv"
    EXPECT_FALSE(fs::exists(Dir.Path() / "out.txt"));
    ASSERT_FALSE(Dialogs.InputPrompts().empty());
    EXPECT_EQ(Dialogs.InputPrompts().back(), std::vector<std::string>{"Delimiter character (, ; | tab=t)"});
    ASSERT_FALSE(Dialogs.Messages().empty());
    EXPECT_EQ(Dialogs.Messages().back().Message, "Include UTF-8 BOM?");
  }
  // The dialog offers the last name chosen with the ".csv" extension.
  std::u16string suggested;
  AnswerSaveDialog(Dir.Path() / "again.csv", nullptr, &suggested);
  Dialogs.AnswerInput({false, {}});
  Window->Action("actExportCsv")->trigger();
  EXPECT_EQ(suggested, (Dir.Path() / "out.csv").u16string());
  EXPECT_FALSE(fs::exists(Dir.Path() / "again.csv"));  // the delimiter box cancelled
}

TEST_F(DemoExport, EscapeOnTheScopeExportsEverySheetAfterConfirmingTheOtherFilesItReplaces) {
  MakeBook();
  WriteAllBytes(Dir.File("book_Notes.csv"), "old");
  const auto exportAll = [&](int AReplace) {
    AnswerSaveDialog(Dir.Path() / "book.csv");
    Dialogs.AnswerInput({true, {","}});
    Dialogs.AnswerMessage(mrNo);
    AnswerButton("");  // Escape
    Dialogs.AnswerMessage(AReplace);
    Window->Action("actExportCsv")->trigger();
  };

  exportAll(mrNo);
  ASSERT_EQ(Dialogs.Messages().size(), 2u);
  const TScriptedDialogs::TShownMessage& question = Dialogs.Messages()[1];
  EXPECT_EQ(question.Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(question.Default, TMsgDlgBtn::mbNo);
  EXPECT_NE(question.Message.find(Dir.File("book_Notes.csv")), std::string::npos) << question.Message;
  EXPECT_EQ(question.Message.find("book_Q1_Q2.csv"), std::string::npos);  // not there yet
  EXPECT_EQ(question.Message.find(Dir.File("book.csv")), std::string::npos);  // confirmed in the file dialog
  EXPECT_EQ(FolderEntries(Dir.Path()), (std::vector<std::string>{"book_Notes.csv"}));
  EXPECT_EQ(Read("book_Notes.csv"), "old");

  exportAll(mrYes);
  EXPECT_EQ(FolderEntries(Dir.Path()), (std::vector<std::string>{"book.csv", "book_Notes.csv", "book_Q1_Q2.csv"}));
  EXPECT_EQ(Read("book.csv"), "Name,Qty\r\n\"Pens, blue\",12\r\n\"say \"\"hi\"\"\",3.5\r\n");
  EXPECT_EQ(Read("book_Q1_Q2.csv"), "q\r\n");
  EXPECT_EQ(Read("book_Notes.csv"), "n\r\n");
}

TEST_F(DemoExport, ABadDelimiterOrACancelledDialogWritesNothing) {
  MakeBook();
  for (const char* bad : {"\"", "\r", "\n;", "\xF0\x9F\x98\x80"}) {
    const size_t before = Dialogs.Messages().size();
    AnswerSaveDialog(Dir.Path() / "bad.csv");
    Dialogs.AnswerInput({true, {bad}});
    Window->Action("actExportCsv")->trigger();
    ASSERT_EQ(Dialogs.Messages().size(), before + 1);  // no BOM question follows
    EXPECT_EQ(Dialogs.Messages().back().Type, TMsgDlgType::mtError);
    EXPECT_NE(Dialogs.Messages().back().Message.find("delimiter"), std::string::npos);
  }
  const size_t prompts = Dialogs.InputPrompts().size();
  Window->Action("actExportCsv")->trigger();  // the save dialog cancelled
  Window->Action("actExportPdf")->trigger();
  EXPECT_EQ(Dialogs.InputPrompts().size(), prompts);
  for (const std::string& name : FolderEntries(Dir.Path())) EXPECT_EQ(name.find(".csv"), std::string::npos) << name;
}

TEST_F(DemoExport, PdfGoesToTheChosenNameWithThePdfExtensionAndOtherToolsReadIt) {
  const fs::path budget = fs::path(CORVANITE_TEST_DEMO_DIR) / "Budget.cvn";
  Window->OpenFile(budget.u16string());
  std::u16string suggested;
  AnswerSaveDialog(Dir.Path() / "budget.txt", nullptr, &suggested);
  Window->Action("actExportPdf")->trigger();
  EXPECT_EQ(suggested, (fs::path(CORVANITE_TEST_DEMO_DIR) / "Budget.pdf").u16string());
  const std::string pdf = Dir.File("budget.pdf");
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(Dir.File("budget.txt")));
  EXPECT_TRUE(Dialogs.Messages().empty());

  const auto [check, checkText] = RunCommand("qpdf --check '" + pdf + "'");
  if (check == 127) GTEST_SKIP() << "qpdf not available";
  EXPECT_EQ(check, 0) << checkText;
  const auto [read, text] = RunCommand("pdftotext -layout '" + pdf + "' -");
  EXPECT_EQ(read, 0) << text;
  for (const char* cell : {"Category", "Planned", "Utilities", "Training", "2,890.00"})  // the total by hand
    EXPECT_NE(text.find(cell), std::string::npos) << cell << "\n" << text;
  const fs::path page = Dir.Path() / "page";
  const auto [render, renderText] = RunCommand("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + page.string() + "'");
  EXPECT_EQ(render, 0) << renderText;
  const QImage image(QString::fromStdString(page.string() + ".png"));
  ASSERT_FALSE(image.isNull());
  test::SaveSnapshot(image, "budget-pdf-page");
}

TEST_F(DemoExport, SaveAsTakesTheFilterExtensionAndAnUnknownOneGetsTheControlsRefusal) {
  Window->Sheet().SelectCell(1, 1);
  test::PutCell(*Window->Sheet().ActiveSheet(), 1, 1, TCellValue::FromNumber(7));
  AnswerSaveDialog(Dir.Path() / "Report", "Excel (*.xlsx)");
  Window->Action("actSaveAs")->trigger();
  ASSERT_TRUE(Dialogs.Messages().empty()) << Dialogs.Messages()[0].Message;
  EXPECT_EQ(ReadAllBytes(Dir.File("Report.xlsx")).substr(0, 2), "PK");
  EXPECT_EQ(Window->CurrentFile(), (Dir.Path() / "Report.xlsx").u16string());
  EXPECT_EQ(Window->windowTitle(), QStringLiteral("Report"));

  AnswerSaveDialog(Dir.Path() / "Report.txt", "Excel (*.xlsx)");
  Window->Action("actSaveAs")->trigger();
  ASSERT_EQ(Dialogs.Messages().size(), 1u);
  EXPECT_EQ(Dialogs.Messages()[0].Type, TMsgDlgType::mtError);
  EXPECT_NE(Dialogs.Messages()[0].Message.find("Report.txt"), std::string::npos) << Dialogs.Messages()[0].Message;
  EXPECT_FALSE(fs::exists(Dir.File("Report.txt")));
  // The name is recorded before the control refuses it, so a later Save tries it again.
  EXPECT_EQ(Window->CurrentFile(), (Dir.Path() / "Report.txt").u16string());
  EXPECT_EQ(Window->windowTitle(), QStringLiteral("Report"));
}

}  // namespace
}  // namespace corvanite
