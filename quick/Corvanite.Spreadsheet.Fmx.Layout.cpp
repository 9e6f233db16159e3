// Qt Quick spreadsheet control: where the children go (formula bar on top,
// grid in the client area, a bottom bar with tabs, splitter and the grid's
// horizontal scroll bar), the splitter's fixed strip width, and the input tip
// below the active cell.
#include <QFontMetricsF>

#include <algorithm>

#include "Corvanite.DataValidation.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.Spreadsheet.Fmx.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kMinTabStrip = 80;
constexpr float kTabStripShare = 0.6f;
constexpr float kSplitterWidth = 10;
constexpr float kScrollBarHeight = 15;
constexpr float kMinBarHeight = 15;
constexpr float kTipInset = 4;
constexpr float kTipGap = 2;
constexpr float kTipMaxTextWidth = 264;
constexpr float kTipMaxWidth = 280;
constexpr float kTipMinWidth = 80;
constexpr float kTipMinHeight = 22;

// Sets a child's alignment, visibility and (for no alignment) its size.
void Place(QQuickItem* AItem, TFmxAlign AAlign, bool AVisible) {
  AItem->setVisible(AVisible);
  FmxSetAlign(AItem, AAlign);
}

// Runs a layout under the lock; the lock comes off also on failure.
class TLayoutLock {
 public:
  explicit TLayoutLock(int32_t& ACount) : FCount(ACount) { ++FCount; }
  ~TLayoutLock() { --FCount; }
  TLayoutLock(const TLayoutLock&) = delete;
  TLayoutLock& operator=(const TLayoutLock&) = delete;

 private:
  int32_t& FCount;
};

}  // namespace

void TFmxCorvanite::LayoutChildren() {
  if (FDestroying || FGridView == nullptr) return;
  const TLayoutLock lock(FLayoutLock);
  // 1. The formula bar.
  if (FFormulaBar != nullptr) {
    if (FShowFormulaBar) {
      Place(FFormulaBar, TFmxAlign::Top, true);
      FFormulaBar->FitToFont();
    } else {
      Place(FFormulaBar, TFmxAlign::None, false);
      FFormulaBar->setHeight(0);
    }
  }
  // 2. What the bottom bar carries.
  const bool showTabs = FShowSheetTabs && (FTabBar == nullptr || FTabBar->Visible());
  const bool showScroll = FViewOptions == nullptr || FViewOptions->HorzScrollBar();
  const bool rtl = showTabs && SheetRightToLeft();
  const TFmxAlign sideAlign = rtl ? TFmxAlign::Right : TFmxAlign::Left;
  TFmxCorvaniteScrollBar* hbar = FGridView->HorzScrollBar();
  if (FBottomBar != nullptr && (showTabs || showScroll)) {
    // 3. Bar, tabs, splitter and scroll bar side by side.
    FBottomBar->setVisible(true);
    FmxSetAlign(FBottomBar, TFmxAlign::Bottom);
    if (FBottomBarBg != nullptr && FAppearance != nullptr) {
      FBottomBarBg->SetFill(QColor::fromRgba(ColorRefToARGB(FAppearance->GetTabBarBackground(), 0xFF)));
    }
    float barWidth = static_cast<float>(FBottomBar->width());
    if (barWidth < 1) barWidth = static_cast<float>(width());
    if (FSheetTabs != nullptr) {
      if (FSheetTabs->parentItem() != FBottomBar) FSheetTabs->setParentItem(FBottomBar);
      if (showTabs) {
        FSheetTabs->setVisible(true);
        FSheetTabs->FitToFont();
        if (showScroll) {
          if (FTabStripAuto) FTabStripWidth = std::max(kMinTabStrip, (barWidth - kSplitterWidth) * kTabStripShare);
          FSheetTabs->setWidth(std::min(std::max(kMinTabStrip, FTabStripWidth),
                                        std::max(kMinTabStrip, barWidth - kSplitterWidth - kMinTabStrip)));
          FmxSetAlign(FSheetTabs, sideAlign);
        } else {
          FmxSetAlign(FSheetTabs, TFmxAlign::Client);
        }
      } else {
        Place(FSheetTabs, TFmxAlign::None, false);
        FSheetTabs->setSize(QSizeF(0, 0));
      }
    }
    if (FTabSplitter != nullptr) {
      if (FTabSplitter->parentItem() != FBottomBar) FTabSplitter->setParentItem(FBottomBar);
      if (showTabs && showScroll) {
        FTabSplitter->setVisible(true);
        FTabSplitter->setWidth(kSplitterWidth);
        FmxSetAlign(FTabSplitter, sideAlign);
      } else {
        Place(FTabSplitter, TFmxAlign::None, false);
        FTabSplitter->setWidth(0);
      }
    }
    float barHeight = kMinBarHeight;
    if (showTabs && FSheetTabs != nullptr) barHeight = std::max(barHeight, FSheetTabs->PreferredHeight());
    FBottomBar->setHeight(barHeight);
    FGridView->SetExternalHorzScrollBar(showScroll);
    if (hbar != nullptr) {
      if (showScroll) {
        const float h = barHeight < 1 ? kScrollBarHeight : barHeight;
        const float top = std::max(0.0f, (h - kScrollBarHeight) * 0.5f);
        const float bottom = std::max(0.0f, h - kScrollBarHeight - top);
        if (hbar->parentItem() != FBottomBar) hbar->setParentItem(FBottomBar);
        hbar->setVisible(true);
        hbar->setHeight(kScrollBarHeight);
        FmxSetMargins(hbar, QMarginsF(0, top, 0, bottom));
        FmxSetAlign(hbar, TFmxAlign::Client);
      } else {
        if (hbar->parentItem() != FGridView) hbar->setParentItem(FGridView);
        FmxSetMargins(hbar, QMarginsF());
        Place(hbar, TFmxAlign::None, false);
      }
    }
    // Background, tabs, splitter, scroll bar: the tabs at the outer edge, the bar takes the rest.
    if (showTabs && showScroll && FSheetTabs != nullptr && FTabSplitter != nullptr && hbar != nullptr) {
      if (FBottomBarBg != nullptr) FSheetTabs->stackAfter(FBottomBarBg);
      FTabSplitter->stackAfter(FSheetTabs);
      hbar->stackAfter(FTabSplitter);
    }
    FmxRealign(FBottomBar);
  } else {
    // 4. No bottom bar at all.
    FGridView->SetExternalHorzScrollBar(false);
    if (hbar != nullptr) {
      if (hbar->parentItem() != FGridView) hbar->setParentItem(FGridView);
      FmxSetMargins(hbar, QMarginsF());
      Place(hbar, TFmxAlign::None, false);
    }
    if (FSheetTabs != nullptr) {
      Place(FSheetTabs, TFmxAlign::None, false);
      FSheetTabs->setHeight(0);
    }
    if (FTabSplitter != nullptr) {
      Place(FTabSplitter, TFmxAlign::None, false);
      FTabSplitter->setWidth(0);
    }
    if (FBottomBar != nullptr) {
      Place(FBottomBar, TFmxAlign::None, false);
      FBottomBar->setHeight(0);
    }
  }
  // 5. The grid takes the rest.
  FmxSetAlign(FGridView, TFmxAlign::Client);
  FmxRealign(this);
  if (FBottomBar != nullptr && FBottomBar->isVisible()) FmxRealign(FBottomBar);
  FGridView->RefreshLayout();
  update();
}

void TFmxCorvanite::TabStripMoved() {
  if (FLayoutLock > 0 || FSheetTabs == nullptr || !FSheetTabs->isVisible()) return;
  const TFmxAlign align = FmxAlignOf(FSheetTabs);
  if (align != TFmxAlign::Left && align != TFmxAlign::Right) return;
  FTabStripAuto = false;
  FTabStripWidth = std::max(kMinTabStrip, static_cast<float>(FSheetTabs->width()));
}

void TFmxCorvanite::geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) {
  QQuickItem::geometryChange(ANewGeometry, AOldGeometry);
  if (ANewGeometry.size() == AOldGeometry.size()) return;
  LayoutChildren();
  if (FGridView != nullptr) FGridView->InvalidateAll();
}

void TFmxCorvanite::UpdateInputTip() {
  if (FTipPanel == nullptr || FTipLabel == nullptr || FGridView == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  TGridController* c = Controller();
  if (sheet == nullptr || c == nullptr) {
    FTipPanel->setVisible(false);
    return;
  }
  const int32_t col = c->Selection().ActiveCol(), row = c->Selection().ActiveRow();
  std::u16string title, prompt;
  if (!sheet->Validations().FindPromptAt(col, row, title, prompt)) {
    FTipLabel->SetText(QString());
    FTipPanel->setVisible(false);
    return;
  }
  const auto toQ = [](const std::u16string& AText) {
    return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
  };
  const QString text = title.empty() ? toQ(prompt) : toQ(title) + QStringLiteral("\r\n") + toQ(prompt);
  FTipLabel->SetText(text);
  const QRectF measured = QFontMetricsF(FTipLabel->Font())
                              .boundingRect(QRectF(0, 0, kTipMaxTextWidth, 10000),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  const float tipWidth = std::min(kTipMaxWidth, std::max(kTipMinWidth, static_cast<float>(measured.width()) + 16 + 2));
  const float tipHeight = std::max(kTipMinHeight, static_cast<float>(measured.height()) + 12 + 2);
  // The cell in the grid view's coordinates (the controller's origin is the grid area's corner).
  const TGridRect cell = c->GetMergedCellRect(col, row);
  const QRectF grid = FGridView->GridClientRect();
  const float left = static_cast<float>(cell.Left + grid.left()), right = static_cast<float>(cell.Right + grid.left());
  const float top = static_cast<float>(cell.Top + grid.top()), bottom = static_cast<float>(cell.Bottom + grid.top());
  const float viewWidth = static_cast<float>(FGridView->width()), viewHeight = static_cast<float>(FGridView->height());
  if (bottom < 0 || top > viewHeight || right < 0 || left > viewWidth) {
    FTipPanel->setVisible(false);
    return;
  }
  float x = left;
  float y = bottom + kTipGap;
  if (x + tipWidth > viewWidth - kTipInset) x = std::max(kTipInset, viewWidth - tipWidth - kTipInset);
  if (y + tipHeight > viewHeight - kTipInset) y = std::max(kTipInset, top - tipHeight - kTipGap);
  x = std::max(kTipInset, x);
  y = std::max(kTipInset, y);
  FTipPanel->setPosition(QPointF(x, y));
  FTipPanel->setSize(QSizeF(tipWidth, tipHeight));
  FTipPanel->setZ(1000);
  FTipPanel->setVisible(true);
  FmxRealign(FTipPanel);
}

}  // namespace corvanite
