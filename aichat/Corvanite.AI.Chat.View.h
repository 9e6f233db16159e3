#pragma once
// The chat transcript view: a vertical list of rounded message bubbles with
// markdown bodies, drawn on the viewport of a scroll area. The user selects
// text across bubbles with the mouse, copies a selection, one bubble or the
// whole conversation, and scrolls with the always-shown vertical scroll bar,
// the wheel and the keyboard.
//
// Text is measured by the core's font service at 96 dpi in logical pixels and
// drawn through the Qt surface from the same font files, so what the hit
// test and the selection measure is what is on screen. Each item's layout
// (height, text pieces, plain text) is kept until the item's revision, the
// width or the theme changes, so a change to one item lays out that item only.

#include <QAbstractScrollArea>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.AI.Chat.Markdown.h"
#include "Corvanite.AI.Chat.Model.h"

class QMenu;
class QAction;

namespace corvanite {

// One piece of laid-out text. The font is the one the piece was laid out in,
// so its extents and hit tests measure the glyphs on screen.
struct TCorvaniteAIChatHit {
  int32_t ItemIndex = 0;
  std::u16string Text;
  int32_t ContentY = 0;   // top, in content coordinates
  int32_t Left = 0;
  int32_t Width = 1;      // at least 1
  int32_t Height = 1;     // the line height, at least 1
  int32_t CharStart = 1;  // 1-based position of the first character in the plain text
  uint8_t Font = 0;       // the view's font slot
  uint32_t Color = 0;     // $00BBGGRR
};

class TCorvaniteAIChatView : public QAbstractScrollArea {
 public:
  using TViewEvent = std::function<void(TCorvaniteAIChatView* ASender)>;

  explicit TCorvaniteAIChatView(QWidget* AParent = nullptr);
  TCorvaniteAIChatView(const TCorvaniteAIChatView&) = delete;
  TCorvaniteAIChatView& operator=(const TCorvaniteAIChatView&) = delete;
  ~TCorvaniteAIChatView() override;

  // The transcript shown. The view starts with one of its own; a transcript
  // set later is shared with the host, so neither side can free it under the
  // other. The previous one loses its OnChanged handler; nullptr leaves the
  // view empty.
  [[nodiscard]] const std::shared_ptr<TCorvaniteAIChatTranscript>& GetTranscript() const noexcept {
    return FTranscript;
  }
  void SetTranscript(std::shared_ptr<TCorvaniteAIChatTranscript> ATranscript);

  // Colours and fonts; nullptr does nothing.
  void ApplyTheme(const TCorvaniteAIChatTheme* ATheme);
  void ScrollToEnd();
  void CopyAllToClipboard();

  // The whole plain text the bubbles show (labels and bodies, CR LF line
  // breaks), assembled on demand.
  [[nodiscard]] std::u16string PlainText();
  // The 1-based plain-text position at a client point.
  [[nodiscard]] int32_t CharIndexAt(int32_t AX, int32_t AY);
  // The item whose band on screen holds a client y, or -1.
  [[nodiscard]] int32_t ItemIndexAt(int32_t AY);
  // The selection as 1-based plain-text positions; equal ends select nothing.
  [[nodiscard]] int32_t SelAnchor() const noexcept { return FSelAnchor; }
  [[nodiscard]] int32_t SelCaret() const noexcept { return FSelCaret; }
  [[nodiscard]] int32_t ScrollPos() const noexcept { return FScrollPos; }
  [[nodiscard]] int32_t ContentHeight() const noexcept { return FContentHeight; }

  TViewEvent OnClick;
  TViewEvent OnDblClick;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  bool viewportEvent(QEvent* AEvent) override;

 public:
  // Defined in the library's sources.
  struct TFontSlot;
  struct TItemLayout;
  struct TPaintContext;

 private:
  void TranscriptChanged();
  // Brings every item's layout up to date and rebuilds the prefix sums.
  void RecalcHeights();
  void UpdateScrollBar();
  void SetScrollPos(int64_t APos);
  [[nodiscard]] int32_t MaxScrollPos() const noexcept;
  void RebuildBubbleColors();
  void ResolveFonts();
  void LayoutItem(const TCorvaniteAIChatItem& AItem, TItemLayout& ALayout);
  // The markdown layout of a parsed text; with AOut the pieces are recorded.
  int32_t LayoutMarkdown(const std::vector<TCorvaniteMDLine>& ALines, int32_t AX0, int32_t AY0, int32_t ARight,
                         uint32_t AColor, TItemLayout* AOut);
  [[nodiscard]] int32_t TextWidth(uint8_t AFont, std::u16string_view AText) const;
  [[nodiscard]] int32_t FitPrefix(uint8_t AFont, std::u16string_view AText, int32_t AAvailable) const;
  [[nodiscard]] int32_t ItemAtContentY(int64_t AContentY) const;
  [[nodiscard]] std::u16string ItemPlainText(int32_t AIndex) const;
  void CopyItemAt(int32_t AX, int32_t AY, bool AAllOutside);
  void CopySelectionOrItemUnderPointer(bool AAllOutside);
  void SelectItem(int32_t AIndex);
  [[nodiscard]] int32_t PlainLength() const noexcept;
  void PaintItem(TPaintContext& AContext, int32_t AIndex, int32_t ATop);
  void PaintSelection(TPaintContext& AContext, int32_t AFirst, int32_t ALast);
  // Draws a piece with its top-left corner at (AX, ATop).
  void DrawPiece(TPaintContext& AContext, uint8_t AFont, std::u16string_view AText, int32_t AX, int32_t ATop,
                 uint32_t AColor);
  void ScrollBy(int64_t ADelta);

  std::shared_ptr<TCorvaniteAIChatTranscript> FTranscript;
  int32_t FScrollPos = 0;
  int32_t FContentHeight = 0;
  int32_t FPad = 10;

  uint32_t FColor = 0;
  uint32_t FRoleYou = 0, FRoleAgent = 0, FRoleTool = 0, FRoleSystem = 0, FRoleError = 0;
  uint32_t FBody = 0, FCode = 0, FCardBg = 0, FCardBorder = 0;
  uint32_t FUserBubble = 0, FAgentBubble = 0, FSystemBubble = 0, FErrorBubble = 0, FToolBubble = 0;
  std::u16string FUiFontName;
  int32_t FUiFontSize = 9;
  std::u16string FCodeFontName;
  int32_t FCodeFontSize = 8;
  uint64_t FThemeStamp = 0;
  std::vector<TFontSlot> FFonts;

  // Per item: its layout, its content top and its start in the plain text.
  std::vector<TItemLayout> FLayouts;
  std::vector<int64_t> FTops;
  std::vector<int32_t> FCharStarts;  // 0-based; one more entry than items

  int32_t FSelAnchor = 1;
  int32_t FSelCaret = 1;
  bool FSelecting = false;
  bool FPointerInside = false;
  QPoint FPointer;
  int32_t FWheelRemainder = 0;

  QMenu* FPopup = nullptr;
  QAction* FMiCopy = nullptr;
  QAction* FMiCopyAll = nullptr;
};

}  // namespace corvanite
