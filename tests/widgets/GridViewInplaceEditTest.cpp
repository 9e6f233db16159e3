// The grid view's in-place editor: what F2 opens, validation refusals and
// their message boxes (answered through the dialog service), commit and
// move, the formula bar's preview, reference pointing by arrows and the
// mouse, and the reference boxes of the formula being edited.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

// $AARRGGBB to the surface form $00BBGGRR.
uint32_t ArgbToColorForTest(uint32_t AArgb) {
  return ((AArgb & 0xFFu) << 16) | (AArgb & 0xFF00u) | ((AArgb >> 16) & 0xFFu);
}

// The own number format of a cell ("General" without one).
std::u16string NumberFormatAt(const TActiveGridView& AView, int32_t ACol, int32_t ARow) {
  const TCell cell = AView.CellAt(ACol, ARow);
  return cell.HasFormatOverride ? cell.FormatOverride.NumberFormat : std::u16string(u"General");
}

// F2 opens a number under a date, time or percentage format as the user
// would type it, so that committing it unchanged keeps value and format.
TEST(GridViewInplaceEdit, F2OpensDatesTimesAndPercentagesAsTypedAndAPlainCommitKeepsThem) {
  SetLocaleSettings(TLocaleSettings::EnUS());
  struct TCase {
    double Value;
    std::u16string Format;
    std::u16string Opened;
  };
  const double halfPastTwo = 14.5 / 24.0;
  const TCase cases[] = {
      {0.5, u"0%", u"50%"},
      {0.125, u"0.0%", u"12.5%"},
      {0.145, u"0%", u"14.5%"},               // no rounding noise from the scaling
      {45365, u"m/d/yyyy", u"3/14/2024"},      // 14 March 2024
      {45365, u"d mmm yyyy", u"3/14/2024"},    // the short date, whatever the cell shows
      {halfPastTwo, u"h:mm", u"14:30"},
      {halfPastTwo + 1.0 / 86400.0, u"h:mm:ss AM/PM", u"14:30:01"},
      {45365.75, u"m/d/yyyy h:mm", u"3/14/2024 18:00"},
      {0.5, u"[h]:mm", u"12:00"},              // elapsed time
      {45365.25, u"[h]:mm", u"3/14/2024 6:00"}, // a day and a time
      {1234.5, u"#,##0.00", u"1234.5"},        // other formats: the plain number
  };
  for (const TCase& c : cases) {
    TActiveGridView f;
    f.PutNumber(2, 2, c.Value, c.Format);
    f.Select(2, 2);
    f.Key(Qt::Key_F2);
    ASSERT_TRUE(f.View.IsEditingNow());
    EXPECT_EQ(f.Editor().GetPlainText(), c.Opened) << c.Value;
    f.Key(Qt::Key_Return);
    const TCell stored = f.CellAt(2, 2);
    EXPECT_EQ(stored.Value.Kind, cvkNumber) << c.Value;
    EXPECT_NEAR(stored.Value.Number, c.Value, 1e-9) << c.Value;
    EXPECT_EQ(NumberFormatAt(f, 2, 2), c.Format) << c.Value;
  }
}

TEST(GridViewInplaceEdit, F2OpensAFormulaWithTheCaretAtItsEndAndRichRunsAsRuns) {
  TActiveGridView f;
  f.PutFormula(1, 1, u"=B1*2");
  f.Key(Qt::Key_F2);
  ASSERT_TRUE(f.View.IsEditingNow());
  EXPECT_EQ(f.Editor().GetPlainText(), u"=B1*2");
  EXPECT_EQ(f.Editor().Document().SelLength(), 0);
  EXPECT_EQ(f.Editor().Document().Caret(), 5);
  EXPECT_EQ(f.Grid().EditMode(), TGridEditMode::emEdit);
  f.Type("+1");  // typing adds to the content
  EXPECT_EQ(f.Editor().GetPlainText(), u"=B1*2+1");
  f.Key(Qt::Key_Escape);
  EXPECT_EQ(f.CellAt(1, 1).Value.Formula, u"=B1*2");

  TCell rich = TCell::CreateEmpty();
  rich.Value = TCellValue::FromText(u"boldplain");
  TCellFontInfo bold = f.Book.StyleSheet().GetCellXf(0).Font;
  bold.Bold = true;
  rich.RichText = {TRichTextRun{u"bold", bold}, TRichTextRun{u"plain", f.Book.StyleSheet().GetCellXf(0).Font}};
  f.Sheet.SetCell(TCellAddress{1, 2}, rich);
  f.Select(1, 2);
  f.Key(Qt::Key_F2);
  ASSERT_TRUE(f.View.IsEditingNow());
  EXPECT_EQ(f.Editor().GetPlainText(), u"boldplain");
  EXPECT_TRUE(f.Editor().HasRichFormatting());
  const TRichTextRuns runs = f.Editor().GetRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].Font.Bold);
  EXPECT_FALSE(runs[1].Font.Bold);
}

TEST(GridViewInplaceEdit, ALongTextWidensTheEditorUpToTheGridsRightEdge) {
  TActiveGridView f;
  f.Select(2, 3);
  const TGridRect cell = f.Grid().GetCellRect(2, 3);
  f.Type("wide");
  const int narrow = f.Editor().width();
  EXPECT_GE(narrow, static_cast<int>(cell.Right - cell.Left) - 2);
  f.Type(" enough to pass the next few columns of the sheet, and then the right edge of the grid as well");
  const QRect grid = f.View.GridClientRect();
  EXPECT_GT(f.Editor().width(), narrow);
  EXPECT_EQ(f.Editor().geometry().right(), grid.right());  // cut at the grid area
  EXPECT_EQ(f.Editor().x(), grid.left() + static_cast<int>(std::lround(cell.Left)) + 1);
}

TEST(GridViewInplaceEdit, EndingAnEditThatHasNoEditorOnScreenWritesNothing) {
  TActiveGridView f;
  f.PutText(1, 1, u"keep");
  f.Grid().StartEdit(TGridEditMode::emEdit);
  ASSERT_TRUE(f.Grid().IsEditing());
  f.View.EndInplaceEdit();
  EXPECT_FALSE(f.Grid().IsEditing());
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"keep");
  EXPECT_FALSE(f.Book.UndoManager().CanUndo());
}

struct TValidatedCell : TActiveGridView {
  TScriptedDialogs Dialogs;
  explicit TValidatedCell(TDataValidationErrorStyle AStyle) {
    PutNumber(1, 1, 3);
    TDataValidationRule rule;
    rule.Ranges = {TCellRange::Create(1, 1, 1, 1)};
    rule.ValidationType = dvtWhole;
    rule.Operator_ = dvoBetween;
    rule.Formula1 = u"1";
    rule.Formula2 = u"10";
    rule.ShowErrorMessage = true;
    rule.ErrorTitle = u"Range";
    rule.Error = u"Between 1 and 10";
    rule.ErrorStyle = AStyle;
    Sheet.Validations().AddRule(rule);
  }
};

TEST(GridViewValidation, RefusedValuesKeepTheEditorOpenAndTheBoxesFollowTheErrorStyle) {
  struct TCase {
    const char* Name;
    TDataValidationErrorStyle Style;
    int Answer;
    TMsgDlgType Box;
    bool Commits;
  };
  const TCase cases[] = {
      {"stop", dvesStop, mrOk, TMsgDlgType::mtError, false},
      {"warning, No", dvesWarning, mrNo, TMsgDlgType::mtWarning, false},
      {"warning, Yes", dvesWarning, mrYes, TMsgDlgType::mtWarning, true},
      {"information", dvesInformation, mrOk, TMsgDlgType::mtInformation, true},
  };
  for (const TCase& c : cases) {
    TValidatedCell f(c.Style);
    f.Dialogs.AnswerMessage(c.Answer);
    int changed = 0;
    f.View.OnCellChanged = [&](TObject*) { ++changed; };
    f.Type("50");
    f.Key(Qt::Key_Return);
    ASSERT_EQ(f.Dialogs.Messages().size(), 1u) << c.Name;
    EXPECT_EQ(f.Dialogs.Messages()[0].Message, "Between 1 and 10") << c.Name;  // the message only
    EXPECT_EQ(f.Dialogs.Messages()[0].Type, c.Box) << c.Name;
    EXPECT_EQ(f.View.IsEditingNow(), !c.Commits) << c.Name;
    EXPECT_EQ(f.Grid().Selection().ActiveRow(), c.Commits ? 2 : 1) << c.Name;  // a refused commit does not move
    EXPECT_EQ(changed, c.Commits ? 1 : 0) << c.Name;
    if (c.Commits) {
      EXPECT_EQ(f.CellAt(1, 1).Value.Number, 50) << c.Name;
      continue;
    }
    EXPECT_EQ(f.Editor().GetPlainText(), u"50") << c.Name;
    f.Key(Qt::Key_Escape);
    EXPECT_FALSE(f.View.IsEditingNow()) << c.Name;
    EXPECT_EQ(f.CellAt(1, 1).Value.Number, 3) << c.Name;
  }
}

TEST(GridViewValidation, AHandlerThatTakesTheRefusalDecidesWithoutABox) {
  for (const bool accept : {true, false}) {
    TValidatedCell f(dvesStop);
    std::u16string title;
    f.View.OnDataValidation = [&](TObject*, int32_t, int32_t, const std::u16string&, const TDataValidationRule&,
                                  const std::u16string& ATitle, const std::u16string&, TDataValidationErrorStyle,
                                  bool& AAccept, bool& AHandled) {
      title = ATitle;
      AAccept = accept;
      AHandled = true;
    };
    f.Type("50");
    f.Key(Qt::Key_Return);
    EXPECT_TRUE(f.Dialogs.Messages().empty());
    EXPECT_EQ(title, u"Range");
    EXPECT_EQ(f.View.IsEditingNow(), !accept);
    EXPECT_EQ(f.CellAt(1, 1).Value.Number, accept ? 50 : 3);
  }
}

TEST(GridViewFormulaBarPreview, ShowsTheTextUnfocusedAndEndsByCancelling) {
  TActiveGridView f;
  f.PutText(1, 1, u"old");
  int started = 0;
  f.View.OnEditStart = [&](TObject*) { ++started; };
  f.View.SyncFormulaBarPreview(u"=A2", {}, false);
  ASSERT_TRUE(f.View.FormulaBarPreview());
  EXPECT_TRUE(f.Editor().isVisible());
  EXPECT_EQ(f.Editor().GetPlainText(), u"=A2");
  EXPECT_NE(QApplication::focusWidget(), &f.Editor());
  EXPECT_EQ(started, 0);
  EXPECT_EQ(f.Grid().FormulaEditText(), u"=A2");  // its reference is outlined
  f.View.SyncFormulaBarPreview(u"=A3", {}, false);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=A3");
  f.View.EndFormulaBarPreview();
  EXPECT_FALSE(f.Editor().isVisible());
  EXPECT_FALSE(f.Grid().IsEditing());
  EXPECT_TRUE(f.Grid().FormulaEditText().empty());
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"old");

  f.View.SetReadOnly(true);
  f.View.SyncFormulaBarPreview(u"x", {}, false);
  EXPECT_FALSE(f.Editor().isVisible());
}

// --- Reference pointing ------------------------------------------------------

TEST(GridViewPointing, ArrowsPointFromTheEditedCellAndShiftGrowsTheRange) {
  TActiveGridView f;
  f.Select(2, 2);
  f.Type("=");
  struct TStep {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    std::u16string Text;
  };
  for (const TStep& s : {TStep{Qt::Key_Right, Qt::NoModifier, u"=C2"}, TStep{Qt::Key_Right, Qt::NoModifier, u"=D2"},
                         TStep{Qt::Key_Right, Qt::ShiftModifier, u"=D2:E2"},
                         TStep{Qt::Key_Down, Qt::ShiftModifier, u"=D2:E3"}, TStep{Qt::Key_Up, Qt::NoModifier, u"=E2"}}) {
    f.Key(s.Key, s.Modifiers);
    EXPECT_EQ(f.Editor().GetPlainText(), s.Text);
  }
  EXPECT_EQ(QApplication::focusWidget(), &f.Editor());
  // Typing ends the pointing; the next arrow puts a second reference in.
  f.Type("+");
  f.Key(Qt::Key_Left);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=E2+A2");
  // Ctrl+arrow never points.
  f.Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=E2+A2");
  EXPECT_TRUE(f.View.IsEditingNow());
}

TEST(GridViewPointing, PointingStopsAtTheFirstColumnAndRow) {
  TActiveGridView f;
  f.Type("=");
  f.Key(Qt::Key_Left);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=A1");
  f.Key(Qt::Key_Up);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=A1");
}

TEST(GridViewPointing, InARightToLeftSheetLeftPointsOneColumnOn) {
  TActiveGridView f;
  f.Sheet.RightToLeft = true;
  f.View.SyncViewSettings();
  f.Select(2, 2);
  f.Type("=");
  f.Key(Qt::Key_Left);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=C2");
}

TEST(GridViewPointing, AnF2EditMovesTheCaretUntilPointingStarted) {
  TActiveGridView f;
  f.PutFormula(1, 1, u"=1+");
  f.Key(Qt::Key_F2);
  f.Key(Qt::Key_End);
  f.Key(Qt::Key_Left);
  EXPECT_EQ(f.Editor().GetPlainText(), u"=1+");
  EXPECT_EQ(f.Editor().Document().Caret(), 2);
}

TEST(GridViewPointing, AClickWhileEditingTextEndsTheEdit) {
  TActiveGridView f;
  f.Type("abc");
  QTest::mouseClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(3, 3));
  EXPECT_FALSE(f.View.IsEditingNow());
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"abc");
  EXPECT_EQ(f.Grid().Selection().ActiveCol(), 3);
  EXPECT_EQ(f.Grid().Selection().ActiveRow(), 3);
}

// The editor over B2 holding "=A1+B2": the grid outlines both references in
// the colours the editor gives them.
TEST(GridViewPointing, TheFormulaBeingEditedOutlinesItsReferencesInTheEditorsColours) {
  TActiveGridView f(480, 240);
  f.Select(2, 2);
  f.Type("=A1+B2");
  ASSERT_EQ(f.Grid().FormulaEditText(), u"=A1+B2");
  f.Flush();
  const QImage image = RenderWidget(f.View);
  SaveSnapshot(image, "reference-boxes");
  const QRect g = f.View.GridClientRect();
  struct TBox {
    int32_t Col, Row;
    uint32_t Color;
  };
  const TBox boxes[] = {{1, 1, ArgbToColorForTest(TFormulaAssist::ColorForKind(fckRef, 0))},
                        {2, 2, ArgbToColorForTest(TFormulaAssist::ColorForKind(fckRef, 1))}};
  for (const TBox& b : boxes) {
    const TGridRect r = f.Grid().GetCellRect(b.Col, b.Row);
    // The box runs along the cell's left edge; probe below the editor's reach.
    const int x = g.left() + static_cast<int>(std::lround(r.Left));
    const int y = g.top() + static_cast<int>((r.Top + r.Bottom) / 2);
    bool found = false;
    for (int dx = -2; dx <= 2 && !found; ++dx) found = SameColor(image.pixel(x + dx, y), b.Color, 24);
    EXPECT_TRUE(found) << b.Col << "," << b.Row;
  }
  // The two references have different colours.
  EXPECT_NE(boxes[0].Color, boxes[1].Color);
  // Cancelling removes the boxes.
  f.Key(Qt::Key_Escape);
  EXPECT_TRUE(f.Grid().FormulaEditText().empty());
}

}  // namespace
}  // namespace corvanite::test
