// Spreadsheet control: the arrangement of its children. The formula bar
// takes the top, the bottom bar holds the tab strip, the splitter and the
// grid's horizontal scroll bar (moved out of the grid view), and the grid
// view fills what is left. Rectangles are computed here directly.
#include <QApplication>
#include <QStyle>

#include <algorithm>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.GridView.h"
#include "Corvanite.ScrollBar.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.Spreadsheet.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr int32_t kMinTabStrip = 80;

// Gives the widget the parent unless it has it already (a new parent hides it).
void Reparent(QWidget* AWidget, QWidget* AParent) {
  if (AWidget->parentWidget() != AParent) AWidget->setParent(AParent);
}

}  // namespace

int32_t TCorvanite::CurrentPixelsPerInch() const { return FPpiOverride > 0 ? FPpiOverride : logicalDpiX(); }

void TCorvanite::SetPixelsPerInchOverride(int32_t AValue) {
  const int32_t before = CurrentPixelsPerInch();
  FPpiOverride = AValue;
  FGridView->SetPixelsPerInchOverride(AValue);
  FFormulaBar->SetPixelsPerInchOverride(AValue);
  FSheetTabs->SetPixelsPerInchOverride(AValue);
  FTabSplitter->SetPixelsPerInchOverride(AValue);
  const int32_t after = CurrentPixelsPerInch();
  FLastPpi = after;
  if (after != before) ChangeScale(after, before);
  LayoutChildren();
}

void TCorvanite::LayoutChildren() {
  if (FLayoutLock > 0 || FDestroying) return;
  {
    const TScopedValue<int32_t> lock(FLayoutLock, FLayoutLock + 1);
    const int32_t w = width();
    const int32_t h = height();
    int32_t top = 0;
    // 1. The formula bar.
    if (FFormulaBar != nullptr) {
      if (FShowFormulaBar) {
        FFormulaBar->show();
        FFormulaBar->FitToFont();
        FFormulaBar->setGeometry(0, 0, w, FFormulaBar->height());
        top = FFormulaBar->height();
      } else {
        FFormulaBar->hide();
        FFormulaBar->setGeometry(0, 0, w, 0);
      }
    }
    // 2. What the bottom bar shows.
    const bool showTabs = FShowSheetTabs && FTabBar->Visible();
    const bool showScroll = FViewOptions->HorzScrollBar();
    const TWorksheet* sheet = ActiveSheet();
    const bool rtl = showTabs && sheet != nullptr && sheet->RightToLeft;
    int32_t scrollH = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (scrollH < 15) scrollH = 17;
    const int32_t splitW = Scaled(10);
    TCorvaniteScrollBar* scroll = FGridView != nullptr ? FGridView->HorzScrollBar() : nullptr;
    int32_t bottomH = 0;
    if (FBottomBar != nullptr && !showTabs && !showScroll) {
      // 3. Neither: no bottom bar, the scroll bar back in the grid view, hidden.
      if (scroll != nullptr) {
        FGridView->SetExternalHorzScrollBar(false);
        Reparent(scroll, FGridView);
        scroll->hide();
      }
      FSheetTabs->hide();
      FSheetTabs->resize(0, 0);
      FTabSplitter->hide();
      FTabSplitter->resize(0, FTabSplitter->height());
      FBottomBar->hide();
      FBottomBar->setGeometry(0, h, w, 0);
    } else if (FBottomBar != nullptr) {
      // 4. Tabs, scroll bar or both.
      FBottomBar->setPalette(FSheetTabs->palette());
      const int32_t available = w;
      int32_t tabsW = 0;
      if (!showTabs) {
        FSheetTabs->hide();
        FSheetTabs->resize(0, 0);
      } else {
        FSheetTabs->show();
        FSheetTabs->FitToFont();
        if (showScroll) {
          const int32_t maximum = std::max(kMinTabStrip, available - splitW - kMinTabStrip);
          if (FTabStripAuto)
            FTabStripWidth = std::max(kMinTabStrip, MulDiv(std::max(0, available - splitW), 60, 100));
          tabsW = std::min(std::max(kMinTabStrip, FTabStripWidth), maximum);
        } else {
          tabsW = available;
        }
      }
      const bool splitter = showTabs && showScroll;
      int32_t contentH = showTabs ? FSheetTabs->PreferredHeight() : 0;
      scrollH = std::clamp(scrollH, 22, 23);
      if (showScroll) contentH = std::max(contentH, scrollH);
      const int32_t pad = Scaled(3);
      bottomH = std::max(contentH, scrollH) + 2 * pad;
      FBottomBar->setGeometry(0, h - bottomH, w, bottomH);
      FBottomBar->show();
      if (showTabs) FSheetTabs->setGeometry(rtl ? w - tabsW : 0, 0, tabsW, bottomH);
      FTabSplitter->setVisible(splitter);
      FTabSplitter->ResizeFromRight = rtl;
      if (splitter)
        FTabSplitter->setGeometry(rtl ? w - tabsW - splitW : tabsW, 0, splitW, bottomH);
      else
        FTabSplitter->resize(0, FTabSplitter->height());
      if (scroll != nullptr) {
        FGridView->SetExternalHorzScrollBar(showScroll);
        if (!showScroll) {
          Reparent(scroll, FGridView);
          scroll->hide();
        } else {
          Reparent(scroll, FBottomBar);
          const int32_t gap = bottomH - scrollH;
          const int32_t marginTop = std::max(0, gap / 2);
          const int32_t marginBottom = std::max(0, gap - marginTop);
          const int32_t used = showTabs ? tabsW + splitW : 0;
          const int32_t left = rtl ? 0 : used;
          scroll->setGeometry(left, marginTop, std::max(0, w - used), std::max(0, bottomH - marginTop - marginBottom));
          scroll->show();
        }
      }
      // Tab strip, splitter, scroll bar: in this order among the bottom bar's children.
      if (splitter) {
        FSheetTabs->lower();
        FTabSplitter->raise();
        if (scroll != nullptr && scroll->parentWidget() == FBottomBar) scroll->raise();
      }
    }
    // 5. The grid view fills the rest.
    if (FGridView != nullptr) FGridView->setGeometry(0, top, w, std::max(0, h - top - bottomH));
  }
  update();
  if (FGridView != nullptr) FGridView->RefreshLayout();
}

void TCorvanite::TabStripMoved() {
  if (FLayoutLock > 0 || FSheetTabs == nullptr || FSheetTabs->isHidden() || FTabSplitter->isHidden()) return;
  FTabStripAuto = false;
  FTabStripWidth = std::max(kMinTabStrip, FSheetTabs->width());
  LayoutChildren();
}

}  // namespace corvanite
