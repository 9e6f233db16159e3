// The grid view's keyboard while no editor has the focus: which characters
// open an edit, the edit veto, Tab to the next control, the clipboard and
// undo shortcuts (the moves both views share are in tests/controls).
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"
#include "GridViewTestSupport.h"

namespace corvanite::test {
namespace {

// A key event with the text a platform attaches (QTest leaves control codes out).
void SendKeyText(QWidget* AWidget, int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText) {
  QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &release);
}

TEST(GridViewKeys, PrintableCharactersOpenTheEditorWithTheCharacterControlCodesDoNot) {
  struct TCase {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    bool Opens;
    std::u16string EditorText;
  };
  const TCase cases[] = {
      {"digit", Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), true, u"5"},
      {"Ctrl+H (code 8)", Qt::Key_H, Qt::ControlModifier, QString(QChar(8)), false, u""},
      {"Ctrl+H, letter text", Qt::Key_H, Qt::ControlModifier, QStringLiteral("h"), false, u""},
      {"code 127", Qt::Key_unknown, Qt::NoModifier, QString(QChar(127)), true, std::u16string(1, char16_t(127))},
      {"Shift+letter", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), true, u"A"},
      {"Alt alone", Qt::Key_A, Qt::AltModifier, QStringLiteral("a"), false, u""},
  };
  for (const TCase& c : cases) {
    TActiveGridView f;
    f.PutFormula(1, 1, u"=2*3");  // a typed character replaces even a formula
    int askedToEdit = 0;
    f.View.OnBeforeEdit = [&](TObject*, int32_t, int32_t, bool&) { ++askedToEdit; };
    SendKeyText(&f.View, c.Key, c.Modifiers, c.Text);
    EXPECT_EQ(f.View.IsEditingNow(), c.Opens) << c.Name;
    // Asked for control codes too; Alt alone types nothing at all.
    EXPECT_EQ(askedToEdit, c.Modifiers == Qt::AltModifier ? 0 : 1) << c.Name;
    if (!c.Opens) continue;
    EXPECT_EQ(f.Editor().GetPlainText(), c.EditorText) << c.Name;
    EXPECT_EQ(f.Grid().EditMode(), TGridEditMode::emEnter) << c.Name;
    EXPECT_EQ(QApplication::focusWidget(), &f.Editor()) << c.Name;
  }
}

TEST(GridViewKeys, AnInputMethodCommitOpensTheEditorWithTheCommittedText) {
  TActiveGridView f;
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本"));
  QApplication::sendEvent(&f.View, &commit);
  ASSERT_TRUE(f.View.IsEditingNow());
  EXPECT_EQ(f.Editor().GetPlainText(), u"日本");
}

TEST(GridViewKeys, NoWayIntoAnEditOpensWhenTheViewIsReadOnlyOrTheHandlerRefuses) {
  for (const bool readOnly : {true, false}) {
    TActiveGridView f;
    f.PutText(1, 1, u"kept");
    int asked = 0;
    f.View.OnBeforeEdit = [&](TObject*, int32_t, int32_t, bool& AAllowed) {
      ++asked;
      AAllowed = false;
    };
    f.View.SetReadOnly(readOnly);
    f.Type("x");
    f.Key(Qt::Key_F2);
    QTest::mouseDClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.CellCenter(1, 1));
    f.Flush();
    EXPECT_FALSE(f.View.IsEditingNow()) << readOnly;
    EXPECT_FALSE(f.View.BeginInplaceEdit(u"")) << readOnly;
    EXPECT_FALSE(f.Grid().IsEditing()) << readOnly;
    // Read-only refuses before the handler is asked.
    EXPECT_EQ(asked, readOnly ? 0 : 4) << readOnly;
    EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"kept");
  }
}

TEST(GridViewKeys, TabWithNextControlHandsTheFocusOnAndShiftTabBack) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  auto* view = new TCorvaniteGridView(&window);
  auto* after = new QLineEdit(&window);
  layout->addWidget(before);
  layout->addWidget(view);
  layout->addWidget(after);
  TWorkbook book;
  view->SetWorkbook(&book);
  view->SetTabKey(tkNextControl);
  window.resize(500, 400);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const bool forward : {true, false}) {
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), forward ? after : before) << forward;
    EXPECT_EQ(view->Controller()->Selection().ActiveCol(), 1);  // no cell move
  }
  view->SetWorkbook(nullptr);
}

class GridViewClipboardKeys : public ::testing::Test {
 protected:
  std::shared_ptr<TMemoryClipboard> Memory = std::make_shared<TMemoryClipboard>();
  std::shared_ptr<IClipboardBackend> Saved = ClipboardBackend();
  void SetUp() override {
    SetClipboardBackend(Memory);
    TCorvaniteClipboard::ClearInternal();
  }
  void TearDown() override {
    TCorvaniteClipboard::ClearInternal();
    SetClipboardBackend(Saved);
  }
};

TEST_F(GridViewClipboardKeys, ShiftPastesValuesAndWinsOverAlt) {
  for (const Qt::KeyboardModifiers mods :
       {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier}) {
    TActiveGridView f;
    f.PutNumber(1, 1, 0.5, u"0%");
    TCell formula = TCell::CreateEmpty();
    formula.Value = TCellValue::FromFormula(u"=A1*2");
    formula.CachedValue = TCellValue::FromNumber(1);
    formula.HasCachedValue = true;
    f.Sheet.SetCell(TCellAddress{2, 1}, formula);
    f.Grid().Selection().SetActiveRange(TCellRange::Create(1, 1, 2, 1), 1, 1);
    f.Key(Qt::Key_C, Qt::ControlModifier);
    f.Select(1, 3);
    int changed = 0;
    f.View.OnCellChanged = [&](TObject*) { ++changed; };
    f.Key(Qt::Key_V, mods);
    EXPECT_EQ(changed, 1);
    const TCell a3 = f.CellAt(1, 3), b3 = f.CellAt(2, 3);
    EXPECT_EQ(a3.Value.Kind, cvkNumber);
    EXPECT_EQ(a3.Value.Number, 0.5);
    EXPECT_FALSE(a3.HasFormatOverride);  // values only: no percent format
    EXPECT_EQ(b3.Value.Kind, cvkNumber);  // the formula's result, not the formula
    EXPECT_EQ(b3.Value.Number, 1);
  }
}

TEST_F(GridViewClipboardKeys, CtrlXCutsOnlyADrawingAndUndoKeysNeedAnEditableView) {
  TActiveGridView f;
  f.PutText(1, 1, u"stays");
  int changed = 0;
  f.View.OnCellChanged = [&](TObject*) { ++changed; };
  f.Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"stays");
  EXPECT_FALSE(f.Book.UndoManager().CanUndo());
  EXPECT_EQ(changed, 0);

  auto drawing = std::make_unique<TSheetDrawing>();
  drawing->Kind = sdkShape;
  drawing->Name = u"Box";
  drawing->Anchor = TDrawingAnchor::Empty();
  f.Sheet.Drawings().Add(std::move(drawing));
  f.Grid().SetSelectedDrawingIndex(0);
  f.Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 0);
  EXPECT_TRUE(TCorvaniteClipboard::HasDrawingClip());
  EXPECT_EQ(changed, 1);

  // Read-only: Ctrl+Z changes nothing and raises nothing.
  f.View.SetReadOnly(true);
  f.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 0);
  EXPECT_EQ(changed, 1);
  f.View.SetReadOnly(false);
  f.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 1);
  EXPECT_EQ(changed, 2);
  f.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 0);
  EXPECT_EQ(changed, 3);
}

TEST(GridViewKeys, DeleteClearsEditableCellsOnlyAndADrawingEvenOverABlockedCell) {
  TActiveGridView f;
  f.PutText(1, 1, u"blocked");
  TCorvaniteCellEditBlockedFunc saved = CorvaniteCellEditBlocked();
  CorvaniteCellEditBlocked() = [](TObject*, TObject*, int32_t ACol, int32_t ARow) { return ACol == 1 && ARow == 1; };
  int changed = 0;
  f.View.OnCellChanged = [&](TObject*) { ++changed; };
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"blocked");
  EXPECT_EQ(changed, 0);

  auto drawing = std::make_unique<TSheetDrawing>();
  drawing->Kind = sdkShape;
  f.Sheet.Drawings().Add(std::move(drawing));
  f.Grid().SetSelectedDrawingIndex(0);
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(f.Sheet.Drawings().Count(), 0);
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"blocked");
  EXPECT_EQ(changed, 1);

  CorvaniteCellEditBlocked() = saved;
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(f.CellAt(1, 1).Value.Kind, cvkEmpty);
  EXPECT_EQ(changed, 2);

  // A locked cell of a protected sheet is left alone too.
  f.PutText(1, 1, u"locked");
  f.Sheet.Protected = true;
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(f.CellAt(1, 1).Value.Text, u"locked");
  EXPECT_EQ(changed, 2);
}

}  // namespace
}  // namespace corvanite::test
