// Grid view: construction, workbook binding, layout of the grid area and the
// two scroll bars, and keeping the bars and the controller's viewport in step.
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.GridView.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Clipboard.h"
#include "Corvanite.Formula.Assist.Vcl.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.RichMiniBar.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.ScrollBar.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// Unscaled bar sizes, as the layout gives them.
constexpr int32_t kHorzBarHeight = 22;
constexpr int32_t kVertBarWidth = 24;

}  // namespace

TCorvaniteGridView::TCorvaniteGridView(QWidget* AParent)
    : QWidget(AParent), TQtGridViewCore(TClipboardOps::Of<TCorvaniteClipboard>()) {
  FChartAnyElementEditsTitle = true;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled);
  FRichEdit = new TCorvaniteInplaceRichEdit(this);
  FRichEdit->hide();
  FRichEdit->OnCancel = [this](TCorvaniteInplaceRichEdit*) { RichCancel(); };
  FRichEdit->OnChanged = [this](TCorvaniteInplaceRichEdit*) { RichChanged(); };
  FRichEdit->OnSelectionChanged = [this](TCorvaniteInplaceRichEdit*) { PositionMiniBar(); };
  FRichEdit->OnNavigate = [this](TCorvaniteInplaceRichEdit*) { RichNavigate(); };
  FRichEdit->OnExit = [this](TCorvaniteInplaceRichEdit*) { EditorExit(); };
  FRichEdit->OnFormulaKey = [this](TCorvaniteInplaceRichEdit*, int& AKey, Qt::KeyboardModifiers AShift) {
    return FormulaAssistKey(AKey, AShift);
  };
  FFormulaAssist = std::make_unique<TCorvaniteFormulaAssistPopup>();
  FFormulaAssist->Attach(FRichEdit, nullptr);
  FMiniBar = new TCorvaniteRichMiniBar(this);
  FMiniBar->hide();
  FMiniBar->LinkEditor(FRichEdit);
  FMiniBar->OnFillColor = [this](TObject*) { MiniBarFill(); };
  FScrollHorz = new TCorvaniteScrollBar(this);
  FScrollHorz->SetKind(mskHorizontal);
  FScrollVert = new TCorvaniteScrollBar(this);
  FScrollVert->SetKind(mskVertical);
  for (TCorvaniteScrollBar* bar : {FScrollHorz, FScrollVert}) {
    bar->OnChange = [this](TCorvaniteScrollBar* ASender) { ScrollChange(ASender); };
    bar->OnGrowRequest = [this](TCorvaniteScrollBar* ASender, int32_t AOverflow) {
      ScrollGrowRequest(ASender, AOverflow);
    };
    bar->SetCapsule(FCapsuleScrollBar);
  }
  QObject::connect(&FSelectScrollTimer, &QTimer::timeout, this, [this] { SelectScrollTimerTick(); });
}

TCorvaniteGridView::~TCorvaniteGridView() {
  // Children lose the focus while they are torn down; no commit may follow.
  FRichEdit->OnExit = nullptr;
  FRichEdit->OnChanged = nullptr;
  FSelectScrollTimer.stop();
  FFormulaAssist.reset();
  UnbindSheetChangeHandlers();
  FController.reset();
}

int32_t TCorvaniteGridView::CurrentPixelsPerInch() const {
  if (FPpiOverride > 0) return FPpiOverride;
  return logicalDpiX();
}

void TCorvaniteGridView::SetPixelsPerInchOverride(int32_t AValue) {
  if (FPpiOverride == AValue) return;
  FPpiOverride = AValue;
  FMiniBar->SetPixelsPerInchOverride(AValue);
  SyncViewSettings();
}

int32_t TCorvaniteGridView::Scaled(int32_t AValue) const {
  return MulDiv(AValue, std::max(96, CurrentPixelsPerInch()), 96);
}

void TCorvaniteGridView::SetWorkbook(TWorkbook* AWorkbook) {
  FFormulaAssist->Attach(FRichEdit, AWorkbook);
  BindWorkbook(AWorkbook);
  // The new controller needs the grid area's size; the layout hands it over.
  FGridClientRect = QRect();
  SyncGridLayout(true);
  InvalidateAll();
}

void TCorvaniteGridView::SyncDpi() {
  if (FController == nullptr) return;
  TGridViewport& viewport = FController->Viewport();
  viewport.SetDPI(std::max(96, CurrentPixelsPerInch()));
  const TWorksheet* sheet = ActiveSheet();
  viewport.SetZoom(sheet != nullptr ? sheet->Zoom : 100);
  const int32_t e = viewport.EffectiveDPI();
  if (sheet == nullptr || sheet->ShowHeaders) {
    int32_t w = std::max(1, FRowHeaderWidth);
    if (sheet != nullptr && FAutoRowHeaderWidth && viewport.ClientHeight() > 0)
      w = RoundToInt(TGridViewport::SuggestedRowHeaderWidth(FController->GetVisibleRange().EndRow));
    int32_t headerWidth = MulDiv(w, e, 96);
    int32_t headerHeight = MulDiv(std::max(1, FColHeaderHeight), e, 96);
    int32_t colHeaderTop = 0;
    if (sheet != nullptr) {
      headerWidth += sheet->Sizing().OutlineGutterPixels(e);
      colHeaderTop = sheet->Sizing().OutlineColGutterPixels(e);
      headerHeight += colHeaderTop;
    }
    viewport.SetHeaderWidth(static_cast<float>(headerWidth));
    viewport.SetHeaderHeight(static_cast<float>(headerHeight));
    viewport.SetColHeaderTop(static_cast<float>(colHeaderTop));
  } else {
    viewport.SetHeaderWidth(0);
    viewport.SetHeaderHeight(0);
    viewport.SetColHeaderTop(0);
  }
  FRichEdit->SetScaleDpi(e);
  FMiniBar->RefreshLayout();
}

void TCorvaniteGridView::SyncGridLayout(bool AUpdateScrollBars) {
  if (FSyncingLayout) return;
  const TScopedValue<bool> guard(FSyncingLayout, true);
  SyncDpi();
  const int32_t w = width(), h = height();
  const int32_t b = FShowHorzScrollBar && !FExternalHorzScrollBar ? kHorzBarHeight : 0;
  const int32_t v = FShowVertScrollBar ? kVertBarWidth : 0;
  const bool rtl = SheetRightToLeft();
  const QRect area(rtl ? v : 0, 0, std::max(0, w - v), std::max(0, h - b));
  if (FController != nullptr) {
    const TGridViewport& viewport = FController->Viewport();
    if (area != FGridClientRect || std::fabs(viewport.ClientWidth() - static_cast<float>(area.width())) > 0.5f ||
        std::fabs(viewport.ClientHeight() - static_cast<float>(area.height())) > 0.5f) {
      FGridClientRect = area;
      FController->SetClientSize(static_cast<float>(area.width()), static_cast<float>(area.height()));
      // The automatic row-header width follows the last visible row, which the new size moves.
      SyncDpi();
    }
  } else {
    FGridClientRect = area;
  }
  if (!AUpdateScrollBars) return;
  if (!FExternalHorzScrollBar) FScrollHorz->setVisible(FShowHorzScrollBar);
  FScrollVert->setVisible(FShowVertScrollBar);
  FScrollHorz->ForceLtrChrome();
  FScrollVert->ForceLtrChrome();
  if (rtl) {
    if (!FExternalHorzScrollBar) FScrollHorz->setGeometry(v, h - b, std::max(0, w - v), b);
    FScrollVert->setGeometry(0, 0, v, std::max(0, h - b));
  } else {
    if (!FExternalHorzScrollBar) FScrollHorz->setGeometry(0, h - b, std::max(0, w - v), b);
    FScrollVert->setGeometry(w - v, 0, v, std::max(0, h - b));
  }
  FScrollVert->raise();
  UpdateScrollbars();
}

void TCorvaniteGridView::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  SyncGridLayout(true);
  if (FRichEdit->isVisible()) RepositionEditor();
  InvalidateGridClient();
}

void TCorvaniteGridView::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  SyncGridLayout(true);
}

void TCorvaniteGridView::RefreshLayout() {
  SyncGridLayout(true);
  InvalidateGridClient();
}

void TCorvaniteGridView::GridPlaceBars(const TGridScrollBarRange& AVertical, const TGridScrollBarRange& AHorizontal) {
  const auto place = [](TCorvaniteScrollBar* ABar, const TGridScrollBarRange& ARange) {
    ABar->SetMin(ARange.Min);
    ABar->SetMax(ARange.Max);
    ABar->SetPageSize(ARange.Page);
    ABar->SetPosition(ARange.Value);
  };
  place(FScrollVert, AVertical);
  FScrollHorz->SetMirrored(SheetRightToLeft());
  place(FScrollHorz, AHorizontal);
}

void TCorvaniteGridView::ScrollChange(TCorvaniteScrollBar* ASender) {
  ScrollToBarValue(ASender == FScrollVert, ASender->Position());
}

void TCorvaniteGridView::ScrollGrowRequest(TCorvaniteScrollBar* ASender, int32_t AOverflow) {
  if (FController == nullptr || FUpdatingScroll) return;
  ASender->SetMax(GrowScrollExtent(ASender == FScrollVert, std::max(1, AOverflow)));
}

void TCorvaniteGridView::wheelEvent(QWheelEvent* AEvent) {
  AEvent->accept();
  GridWheel(AEvent->angleDelta().y(), AEvent->modifiers());
}

void TCorvaniteGridView::GridScrolled(const TGridPaintedView& ABefore) {
  if (FRichEdit->isVisible()) RepositionEditor();
  InvalidateScrolled(ABefore);
}

void TCorvaniteGridView::ApplyTheme(TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FColor = ATheme->GetSheetBackground();
  FAutoFilterIdle = ATheme->GetAutoFilterIdle();
  FAutoFilterActive = ATheme->GetAutoFilterActive();
  FAutoFilterBorder = ATheme->GetAutoFilterBorder();
  FAutoFilterGlyph = ATheme->GetAutoFilterGlyph();
  SetGridLineColor(ATheme->GetGridLine());
  SetFreezeLineColor(ATheme->GetFreezeLine());
  if (FController != nullptr) FController->SetUiTheme(ATheme);
  FRichEdit->ApplyTheme(ATheme);
  FMiniBar->ApplyTheme(ATheme);
  FScrollHorz->ApplyTheme(ATheme);
  FScrollVert->ApplyTheme(ATheme);
  InvalidateAll();
}

void TCorvaniteGridView::SyncViewSettings() {
  SyncDpi();
  SyncGridLayout(true);
  InvalidateGridClient();
  UpdateScrollbars();
  if (FController != nullptr) FPrevSelection->Assign(FController->Selection());
  InvalidateAll();
}

void TCorvaniteGridView::SetAllowRichTextEdit(bool AValue) {
  FAllowRichTextEdit = AValue;
  FRichEdit->SetAllowRichFormatting(AValue);
  if (!AValue) FMiniBar->hide();
}

void TCorvaniteGridView::SetAllowFormulaAutoComplete(bool AValue) {
  FAllowFormulaAutoComplete = AValue;
  FFormulaAssist->SetEnabled(AValue);
}

void TCorvaniteGridView::SetCapsuleScrollBar(bool AValue) {
  if (FCapsuleScrollBar == AValue) return;
  FCapsuleScrollBar = AValue;
  FScrollHorz->SetCapsule(AValue);
  FScrollVert->SetCapsule(AValue);
}

void TCorvaniteGridView::SetSmoothDrawing(bool AValue) {
  if (FSmoothDrawing == AValue) return;
  FSmoothDrawing = AValue;
  InvalidateGridClient();
}

}  // namespace corvanite
