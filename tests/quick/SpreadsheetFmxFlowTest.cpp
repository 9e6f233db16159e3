// The Qt Quick spreadsheet control's QML file names, typing and the formula
// bar's preview, following links and the properties older forms stored (the
// file commands and the change flow both controls share are tested in
// tests/controls).
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Corvanite.AuthoringSheet.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.IO.Files.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "QuickTestSupport.h"
#include "TestSupport.h"

namespace corvanite {
namespace {

using TProgress = std::vector<std::pair<int32_t, std::u16string>>;

struct FmxSpreadsheetFlow : ::testing::Test {
  TFmxCorvanite Control;
  QTemporaryDir Dir;
  TProgress Progress;
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Control.setSize(QSizeF(800, 500));
    Control.OnProgress = [this](TObject*, int32_t APercent, const std::u16string& AStatus) {
      Progress.emplace_back(APercent, AStatus);
    };
  }
  void TearDown() override { SetSharedOpenFuncForTesting(nullptr); }
  std::u16string Path(const char* AName) const { return Dir.filePath(QString::fromUtf8(AName)).toStdU16String(); }
  TWorksheet& Sheet() { return *Control.ActiveSheet(); }
  TAuthoringSheet Authoring() { return UseSheet(*Control.Workbook(), Control.ActiveSheetIndex()); }
  void WriteBytes(const char* AName, const std::string& ABytes) const {
    std::ofstream out(U8(Path(AName)), std::ios::binary);
    out << ABytes;
  }
};

// --- Files -----------------------------------------------------------------------------

TEST_F(FmxSpreadsheetFlow, QmlFileNamesAreLocalPathsOrFileUrlsOnly) {
  EXPECT_EQ(TFmxCorvanite::LocalFileFromQml(QStringLiteral("/tmp/a b.cvn")), u"/tmp/a b.cvn");
  EXPECT_EQ(TFmxCorvanite::LocalFileFromQml(QStringLiteral("file:///tmp/a%20b.cvn")), u"/tmp/a b.cvn");
  EXPECT_EQ(TFmxCorvanite::LocalFileFromQml(QStringLiteral("relative/book.xlsx")), u"relative/book.xlsx");
  for (const char* refused : {"http://127.0.0.1/book.xlsx", "qrc:/book.cvn", "ftp://host/book.cvn"}) {
    EXPECT_EQ(test::MessageOf([&] { (void)TFmxCorvanite::LocalFileFromQml(QString::fromUtf8(refused)); }),
              u"Not a local file: " + U16(refused));
  }
  // The QML entry points report a failure through the dialog service and answer false.
  TScriptedDialogs script;
  EXPECT_FALSE(Control.loadFromFile(QStringLiteral("http://127.0.0.1/book.xlsx")));
  ASSERT_EQ(script.Messages().size(), 1u);
  EXPECT_EQ(script.Messages()[0].Message, "Not a local file: http://127.0.0.1/book.xlsx");
  EXPECT_TRUE(Control.saveToFile(QUrl::fromLocalFile(Dir.filePath(QStringLiteral("q.xlsx"))).toString()));
  EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("q.xlsx"))));
}

// --- Change flow ------------------------------------------------------------------------

// The control in a shown window with the focus, so typing reaches its grid.
struct FmxSpreadsheetTyping : ::testing::Test {
  QQuickWindow Window;
  TFmxCorvanite* Control = nullptr;
  FmxSpreadsheetTyping() {
    Window.resize(640, 400);
    Control = new TFmxCorvanite(Window.contentItem());
    Control->setSize(QSizeF(640, 400));
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Control->forceActiveFocus();
  }
  void Type(const char* AText) {
    for (const char* c = AText; *c != 0; ++c) QTest::keyClick(&Window, *c);
  }
  TWorksheet& Sheet() { return *Control->ActiveSheet(); }
  TUndoManager& History() { return Control->Workbook()->UndoManager(); }
};

TEST_F(FmxSpreadsheetTyping, AHandlerRewritingTheValueAddsNoUndoStepAndUndoRestoresTheEarlierValue) {
  test::PutCell(Sheet(), 1, 1, TCellValue::FromText(u"before"));
  Control->OnCellChanged = [](TObject*, int32_t, const TCellAddress&, const TCellValue&, TCellValue& ANew) {
    if (ANew.Kind == cvkText) ANew = TCellValue::FromText(AsciiUpperCase(ANew.Text));
  };
  ASSERT_TRUE(Control->GridView()->hasActiveFocus());
  Type("abc");
  QTest::keyClick(&Window, Qt::Key_Return);
  EXPECT_EQ(Sheet().GetCell(TCellAddress{1, 1}).Value.Text, u"ABC");
  EXPECT_EQ(History().UndoCount(), 1);
  Control->Undo();
  EXPECT_EQ(Sheet().GetCell(TCellAddress{1, 1}).Value.Text, u"before");
}

TEST_F(FmxSpreadsheetTyping, EscapeOnTheControlCancelsARunningEdit) {
  Type("xy");
  ASSERT_TRUE(Control->GridView()->IsEditingNow());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(Control, &escape);
  EXPECT_FALSE(Control->GridView()->IsEditingNow());
  EXPECT_EQ(Sheet().GetCell(TCellAddress{1, 1}).Value.Kind, cvkEmpty);
}

TEST_F(FmxSpreadsheetTyping, TypingInTheFormulaBarPreviewsInTheCellAndEnterWritesItOnce) {
  Control->FormulaBar()->FormulaEdit()->forceActiveFocus();
  ASSERT_TRUE(Control->IsFormulaEditFocused());
  int edited = 0;
  Control->OnFormulaEdited = [&](TObject*) { ++edited; };
  Type("42");
  // The bar keeps the focus and its edit while the cell previews the text.
  EXPECT_TRUE(Control->IsFormulaEditFocused());
  EXPECT_EQ(edited, 0);
  EXPECT_TRUE(Control->GridView()->IsFormulaBarPreview());
  EXPECT_EQ(Control->GridView()->GetEditPlainText(), u"42");
  QTest::keyClick(&Window, Qt::Key_Return);
  EXPECT_FALSE(Control->GridView()->IsFormulaBarPreview());
  EXPECT_EQ(Sheet().GetCell(TCellAddress{1, 1}).Value.Number, 42);
  EXPECT_EQ(edited, 1);
}

// --- Links --------------------------------------------------------------------------------

struct FmxSpreadsheetLinks : FmxSpreadsheetFlow {
  std::vector<QUrl> Opened;
  TCorvaniteUrlOpener Saved;
  void SetUp() override {
    FmxSpreadsheetFlow::SetUp();
    Saved = CorvaniteUrlOpener();
    CorvaniteUrlOpener() = [this](const QUrl& AUrl) {
      Opened.push_back(AUrl);
      return true;
    };
    Control.AddSheet(u"Sheet2");
    Control.AddSheet(u"It's");
    Control.SetActiveSheetIndex(0);
  }
  void TearDown() override {
    CorvaniteUrlOpener() = Saved;
    FmxSpreadsheetFlow::TearDown();
  }
};

TEST_F(FmxSpreadsheetLinks, PlacesInTheWorkbookAreSelected) {
  struct TCase {
    const char16_t* Target;
    bool Followed;
    int32_t Sheet, Col, Row;
  };
  for (const TCase& c : {TCase{u"#Sheet2!$B$3", true, 1, 2, 3}, TCase{u"sheet2!C4", true, 1, 3, 4},
                         TCase{u"'It''s'!A1", true, 2, 1, 1}, TCase{u"B3:C4", true, 0, 2, 3},
                         TCase{u"Nowhere!A1", false, 0, 1, 1}, TCase{u"#", false, 0, 1, 1},
                         // No reference: the sheet shows its own active cell (C4, from above).
                         TCase{u"Sheet2!", true, 1, 3, 4}, TCase{u"not a place", false, 0, 1, 1}}) {
    Control.SetActiveSheetIndex(0);
    Control.SelectCell(1, 1);
    EXPECT_EQ(Control.FollowHyperlinkTarget(c.Target), c.Followed) << U8(c.Target);
    EXPECT_EQ(Control.ActiveSheetIndex(), c.Sheet) << U8(c.Target);
    EXPECT_EQ(Control.ActiveCol(), c.Col) << U8(c.Target);
    EXPECT_EQ(Control.ActiveRow(), c.Row) << U8(c.Target);
  }
  EXPECT_TRUE(Opened.empty());
}

TEST_F(FmxSpreadsheetLinks, OutsideAddressesGoToTheUrlOpenerInTheirSafeFormOnly) {
  const QString file = Dir.filePath(QStringLiteral("notes.txt"));
  WriteBytes("notes.txt", "text");
  const std::u16string fileUrl = QUrl::fromLocalFile(file).toString().toStdU16String();
  const std::u16string folderUrl = QUrl::fromLocalFile(Dir.path()).toString().toStdU16String();
  struct TCase {
    std::u16string Target;
    bool AllowFiles;
    const char* Opened;  // null when refused
  };
  const std::vector<TCase> cases{
      {u"www.x.org", false, "https://www.x.org"},
      {u"https://example.org/a?b=1", false, "https://example.org/a?b=1"},
      {u"mailto:someone@example.org", false, "mailto:someone@example.org"},
      {u"javascript:x", false, nullptr},
      {u"http://user:secret@example.org/", false, nullptr},
      {u"http://exa\nmple.org/", false, nullptr},
      {u"https://", false, nullptr},
      {fileUrl, false, nullptr},
      {fileUrl, true, "file"},
      {folderUrl, true, nullptr},
  };
  for (const TCase& c : cases) {
    Control.Behavior().SetAllowFileLinks(c.AllowFiles);
    Opened.clear();
    EXPECT_EQ(Control.FollowHyperlinkTarget(c.Target), c.Opened != nullptr) << U8(c.Target);
    if (c.Opened == nullptr) {
      EXPECT_TRUE(Opened.empty()) << U8(c.Target);
    } else {
      ASSERT_EQ(Opened.size(), 1u) << U8(c.Target);
      if (std::string(c.Opened) == "file") {
        EXPECT_EQ(Opened[0].toLocalFile(), file);
      } else {
        EXPECT_EQ(Opened[0].toString().toStdString(), c.Opened);
      }
    }
  }
  EXPECT_FALSE(TCorvaniteBehaviorOptions(nullptr).AllowFileLinks());
}

TEST_F(FmxSpreadsheetLinks, AnUnhandledClickFollowsTheLinkAndAHandledOneDoesNot) {
  bool handle = true;
  Control.OnHyperlinkClick = [&](TObject*, const std::u16string&, bool& AHandled) { AHandled = handle; };
  bool handled = false;
  Control.GridView()->OnHyperlinkClick(Control.GridView(), u"#Sheet2!A2", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Control.ActiveSheetIndex(), 0);
  handle = false;
  handled = false;
  Control.GridView()->OnHyperlinkClick(Control.GridView(), u"#Sheet2!A2", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(Control.ActiveSheetIndex(), 1);
  EXPECT_EQ(Control.ActiveRow(), 2);
}

// --- Legacy properties and colour identifiers --------------------------------------------

TEST_F(FmxSpreadsheetFlow, LegacyFontHeightsAndDefaultFontSizesConvertAndClamp) {
  struct TCase {
    const char* Name;
    QVariant Value;
    float Size;
  };
  for (const TCase& c : {TCase{"DefaultFont.Height", -15, 11.25f}, TCase{"DefaultFont.Height", 16, 12},
                         TCase{"DefaultFontSize", 500, 409}, TCase{"DefaultFontSize", 0.5, 1},
                         TCase{"DefaultFontSize", 14, 14}}) {
    Control.DefaultFont().SetSize(10);
    Control.ApplyLegacyProperties({{QString::fromUtf8(c.Name), c.Value}});
    EXPECT_FLOAT_EQ(Control.DefaultFont().Size(), c.Size) << c.Name << " " << c.Value.toString().toStdString();
    EXPECT_FLOAT_EQ(Control.GetDefaultFont().Size, c.Size) << c.Name;
  }
  // A height of 0, an empty name and the skipped properties change nothing.
  Control.ApplyLegacyProperties({{QStringLiteral("SheetTabFont.Height"), 0},
                                 {QStringLiteral("SheetTabFont.Name"), QString()},
                                 {QStringLiteral("SheetTabFont.Charset"), 1},
                                 {QStringLiteral("SheetTabFont.Color"), 255}});
  EXPECT_FLOAT_EQ(Control.SheetTabFont().Size(), 10);
  EXPECT_EQ(Control.SheetTabFont().Family(), u"Segoe UI");
  Control.ApplyLegacyProperties({{QStringLiteral("UiFontName"), QStringLiteral("DejaVu Sans")},
                                 {QStringLiteral("UiFontSize"), 12},
                                 {QStringLiteral("DefaultFontName"), QStringLiteral("Arial")},
                                 {QStringLiteral("DefaultFontBold"), true}});
  EXPECT_EQ(Control.FormulaBarFont().Family(), u"DejaVu Sans");
  EXPECT_FLOAT_EQ(Control.FormulaBarFont().Size(), 12);
  EXPECT_EQ(Control.GetDefaultFont().Name, u"Arial");
  EXPECT_TRUE(Control.GetDefaultFont().Bold);
}

TEST_F(FmxSpreadsheetFlow, ALegacyDefaultFontColourGetsAnOpaqueAlphaAndSurvivesTheFontSteps) {
  struct TCase {
    qlonglong Value;
    uint32_t Argb;
  };
  for (const TCase& c : {TCase{255, 0xFF0000FFu}, TCase{0x80FF0000, 0x80FF0000u}, TCase{0, 0xFF000000u}}) {
    Control.ApplyLegacyProperties({{QStringLiteral("DefaultFontColor"), c.Value},
                                   {QStringLiteral("DefaultFontSize"), 13}});
    EXPECT_EQ(Control.GetDefaultFont().Color.ARGB, c.Argb) << c.Value;
    EXPECT_FLOAT_EQ(Control.GetDefaultFont().Size, 13);
  }
}

TEST_F(FmxSpreadsheetFlow, TheThemesLegacyFormulaBarFontIsTakenOnce) {
  ASSERT_TRUE(Control.Appearance().ReadStoredValue(u"UiFontName", u"DejaVu Serif"));
  ASSERT_TRUE(Control.Appearance().ReadStoredValue(u"UiFontSize", u"14"));
  Control.ApplyLegacyProperties({});
  EXPECT_EQ(Control.FormulaBarFont().Family(), u"DejaVu Serif");
  EXPECT_FLOAT_EQ(Control.FormulaBarFont().Size(), 14);
  Control.FormulaBarFont().SetSize(9);
  Control.ApplyLegacyProperties({});
  EXPECT_FLOAT_EQ(Control.FormulaBarFont().Size(), 9);
}

TEST(FmxColorIdentifiers, TheTableInAnyCaseThenClaNamesThroughQtsColourNames) {
  struct TCase {
    const char16_t* Ident;
    bool Known;
    uint32_t Color;
  };
  for (const TCase& c : {TCase{u"clRed", true, 0x0000FF}, TCase{u"CLRED", true, 0x0000FF},
                         TCase{u"clred", true, 0x0000FF}, TCase{u"clNavy", true, 0x800000},
                         TCase{u"clMoneyGreen", true, 0xC0DCC0}, TCase{u"clSkyBlue", true, 0xF0CAA6},
                         TCase{u"clCream", true, 0xF0FBFF}, TCase{u"clLtGray", true, 0xC0C0C0},
                         TCase{u"claRed", true, 0x0000FF}, TCase{u"claSkyBlue", true, 0xEBCE87},
                         TCase{u"ClaRed", false, 0}, TCase{u"CLARED", false, 0}, TCase{u"cla", false, 0},
                         TCase{u"cla#ff0000", false, 0}, TCase{u"claNoSuchColour", false, 0},
                         TCase{u"clNothing", false, 0}}) {
    uint32_t color = 0x12345678;
    EXPECT_EQ(TFmxCorvanite::ColorFromIdentifier(c.Ident, color), c.Known) << U8(c.Ident);
    if (c.Known) {
      EXPECT_EQ(color, c.Color) << U8(c.Ident);
    }
  }
}

}  // namespace
}  // namespace corvanite
