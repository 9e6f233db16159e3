// The Qt Quick rich-text mini bar and the kit's combo box: placement above or
// below the editor, the font and size boxes following the caret's font, the
// colour and fill cycles, the list popping up over the window's content, and
// the editor keeping the focus throughout.
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "Corvanite.Fmx.ComboBox.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.RichMiniBar.Fmx.h"
#include "QuickTestSupport.h"

namespace corvanite {
namespace {

// Opens a real window with a rich-text editor and the mini bar linked to it, and checks that
// formatting travels both ways. SyncFromEditor brings the caret's font into the bar's boxes, while
// picking an item or clicking a button formats the editor's text. A test calls Edit first to start
// from a known font, then syncs before it reads the boxes or steps the text colour. Both items get
// the window's content item as parent, and the fixture does not delete them itself.
struct TMiniBarFixture {
  QQuickWindow Window;
  TFmxCorvaniteInplaceRichEdit* Editor = nullptr;
  TFmxCorvaniteRichMiniBar* Bar = nullptr;

  TMiniBarFixture() {
    Window.resize(500, 300);
    Editor = new TFmxCorvaniteInplaceRichEdit(Window.contentItem());
    // At y 150 the editor leaves room for the bar, which lands at 150 - 74 = 76, inside the window
    // where clicks can reach it.
    Editor->setPosition(QPointF(20, 150));
    Editor->setSize(QSizeF(200, 24));
    Bar = new TFmxCorvaniteRichMiniBar(Window.contentItem());
    Bar->LinkEditor(Editor);
    Window.show();
    (void)QTest::qWaitForWindowExposed(&Window);
  }
  void Edit(const TCellFontInfo& AFont, std::u16string_view AText = u"abc") {
    Editor->BeginEditPlain(AText, AFont, TGridEditMode::emEdit, true);
  }
};

TEST(FmxRichMiniBar, SitsAboveTheEditorUnlessThereIsNoRoom) {
  TMiniBarFixture f;
  f.Edit(TCellFontInfo::Default());
  EXPECT_EQ(f.Bar->size(), QSizeF(268, 70));
  f.Bar->ShowAbove(QRectF(30, 20, 100, 24));
  EXPECT_TRUE(f.Bar->isVisible());
  // The bar needs its height of 70 plus a gap of 4 above the editor. With only 20 free it goes
  // below instead, 4 under the editor's bottom edge at 44.
  EXPECT_EQ(f.Bar->position(), QPointF(30, 44 + 4));
  f.Bar->ShowAbove(QRectF(30, 100, 100, 24));
  EXPECT_EQ(f.Bar->position(), QPointF(30, 100 - 74));
}

TEST(FmxRichMiniBar, TheBoxesFollowTheCaretsFont) {
  TMiniBarFixture f;
  TCellFontInfo font;
  font.Size = 12;
  f.Edit(font);
  f.Bar->SyncFromEditor();
  font.Name = u"Verdana";
  font.Size = 9;
  f.Edit(font);
  f.Bar->SyncFromEditor();
  // An unlisted font name is added to its box, while an unlisted size leaves the size box on its
  // previous entry.
  EXPECT_EQ(f.Bar->FontCombo()->Items().size(), 7);
  EXPECT_EQ(f.Bar->FontCombo()->Selected(), QStringLiteral("Verdana"));
  EXPECT_EQ(f.Bar->SizeCombo()->Selected(), QStringLiteral("12"));  // 9 is not listed
  // Synchronising applies nothing to the text.
  EXPECT_FALSE(f.Editor->HasRichFormatting());

  font.Size = 10.6f;
  f.Edit(font);
  f.Bar->SyncFromEditor();
  EXPECT_EQ(f.Bar->FontCombo()->Items().size(), 7);  // found this time
  // The size is rounded to a whole number before the lookup: 10.6 is found as 11.
  EXPECT_EQ(f.Bar->SizeCombo()->Selected(), QStringLiteral("11"));

  // Choosing an item formats the selection.
  f.Bar->SizeCombo()->SetItemIndex(f.Bar->SizeCombo()->IndexOf(QStringLiteral("24")));
  // Setting the index from code applies the item just as a user's choice would, whereas
  // synchronising must not.
  EXPECT_EQ(f.Editor->FontAtCaret().Size, 24);
  f.Bar->FontCombo()->SetItemIndex(1);
  EXPECT_EQ(f.Editor->FontAtCaret().Name, u"Arial");
}

TEST(FmxRichMiniBar, ColourAndFillCycles) {
  TMiniBarFixture f;
  TCellFontInfo font;
  font.Color = TColorRef::FromARGB(0xFFFF0000);
  f.Edit(font);
  f.Bar->SyncFromEditor();
  f.Bar->ColorClick();
  EXPECT_EQ(f.Editor->FontAtCaret().Color.ARGB, 0xFF0000FFu);
  EXPECT_EQ(f.Bar->TextColorStrip(), 0xFF0000FFu);

  font.Color = TColorRef::FromTheme(4, 0);
  f.Edit(font);
  f.Bar->SyncFromEditor();
  f.Bar->ColorClick();
  // A theme colour is not a step of the cycle, so the click starts again at red.
  EXPECT_EQ(f.Editor->FontAtCaret().Color.ARGB, 0xFFFF0000u);

  int fills = 0;
  f.Bar->OnFillColor = [&](TObject*) { ++fills; };
  EXPECT_EQ(f.Bar->FillColor(), 0xFFFFFF00u);
  for (int i = 0; i < 4; ++i) f.Bar->FillClick();
  // The fourth click reaches the fully transparent value and the fifth returns to yellow, so the
  // cycle has five steps.
  EXPECT_EQ(f.Bar->FillColor(), 0x00000000u);
  f.Bar->FillClick();
  EXPECT_EQ(f.Bar->FillColor(), 0xFFFFFF00u);
  EXPECT_EQ(f.Bar->FillColorStrip(), 0xFFFFFF00u);
  EXPECT_EQ(fills, 5);
}

TEST(FmxRichMiniBar, ClicksOnTheBarAndItsListKeepTheEditorFocused) {
  TMiniBarFixture f;
  f.Edit(TCellFontInfo::Default());
  f.Bar->ShowAbove(QRectF(f.Editor->x(), f.Editor->y(), f.Editor->width(), f.Editor->height()));
  ASSERT_TRUE(f.Editor->hasActiveFocus());
  // Simulated clicks take window coordinates, hence the mapping from the button's own.
  const QPointF bold = f.Bar->BoldButton()->mapToScene(QPointF(10, 10));
  QTest::mouseClick(&f.Window, Qt::LeftButton, Qt::NoModifier, bold.toPoint());
  EXPECT_TRUE(f.Editor->FontAtCaret().Bold);
  EXPECT_TRUE(f.Editor->hasActiveFocus());

  // The font list pops up over the window's content, below its box.
  TFmxComboBox* fonts = f.Bar->FontCombo();
  QTest::mouseClick(&f.Window, Qt::LeftButton, Qt::NoModifier, fonts->mapToScene(QPointF(20, 10)).toPoint());
  ASSERT_TRUE(fonts->DroppedDown());
  // As a child of the content item the list is not confined to the bar and can cover other items.
  EXPECT_EQ(fonts->List()->parentItem(), f.Window.contentItem());
  EXPECT_EQ(fonts->List()->mapToScene(QPointF(0, 0)), fonts->mapToScene(QPointF(0, fonts->height())));
  EXPECT_TRUE(f.Editor->hasActiveFocus());
  // Two and a half rows down is the middle of the third row, index 2.
  const QPointF third = fonts->List()->mapToScene(QPointF(20, 2.5 * TFmxComboList::RowHeight()));
  QTest::mouseClick(&f.Window, Qt::LeftButton, Qt::NoModifier, third.toPoint());
  EXPECT_FALSE(fonts->DroppedDown());
  EXPECT_EQ(fonts->Selected(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(f.Editor->FontAtCaret().Name, u"Times New Roman");
  EXPECT_TRUE(f.Editor->hasActiveFocus());
  test::SaveSnapshot(f.Window.grabWindow(), "FmxRichMiniBar_Window");
}

}  // namespace
}  // namespace corvanite
