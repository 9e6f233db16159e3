// Qt Quick grid view: construction, workbook binding, DPI and header sizes,
// the layout of the grid area and the two bars, the bars kept in step with
// the viewport (in row and column units), repaints under the update count,
// painting through the sheet renderer and the sheets' change handler.
#include "Corvanite.GridView.Fmx.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Clipboard.Fmx.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.Grid.SheetRenderer.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.RichMiniBar.Fmx.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

// The hint shown over a hyperlink: one line of text in a bordered box.
class TFmxHintTip : public QQuickPaintedItem {
 public:
  explicit TFmxHintTip(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
    setVisible(false);
    setZ(3);
    setAcceptedMouseButtons(Qt::NoButton);
  }
  void SetColors(uint32_t AFill, uint32_t ABorder, uint32_t AText) {
    FFill = AFill;
    FBorder = ABorder;
    FTextColor = AText;
    update();
  }
  void SetText(const QString& AText) {
    FText = AText;
    const QFontMetricsF metrics(FFont);
    setSize(QSizeF(std::ceil(metrics.horizontalAdvance(FText)) + 10, std::ceil(metrics.height()) + 6));
    update();
  }
  [[nodiscard]] const QString& Text() const noexcept { return FText; }
  void paint(QPainter* APainter) override {
    const QRectF box(0.5, 0.5, width() - 1, height() - 1);
    APainter->fillRect(box, QColor::fromRgba(FFill));
    APainter->setPen(QPen(QColor::fromRgba(FBorder), 1));
    APainter->drawRect(box);
    APainter->setPen(QColor::fromRgba(FTextColor));
    APainter->setFont(FFont);
    APainter->drawText(QRectF(5, 0, width() - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, FText);
  }

 private:
  QString FText;
  QFont FFont;
  uint32_t FFill = 0xFFFFFFE1;
  uint32_t FBorder = 0xFF808080;
  uint32_t FTextColor = 0xFF000000;
};

}  // namespace

TFmxCorvaniteGridView::TFmxCorvaniteGridView(QQuickItem* AParent)
    : QQuickPaintedItem(AParent), TQtGridViewCore(TClipboardOps::Of<TFmxCorvaniteClipboard>()) {
  setFlag(ItemIsFocusScope, false);
  setFlag(ItemAcceptsInputMethod, true);
  setActiveFocusOnTab(false);
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptHoverEvents(true);
  setClip(true);
  setOpaquePainting(true);
  FRichEdit = new TFmxCorvaniteInplaceRichEdit(this);
  FRichEdit->setVisible(false);
  FRichEdit->setZ(1);
  FRichEdit->OnCancel = [this](TFmxCorvaniteInplaceRichEdit*) { Guarded([this] { CancelInplaceEdit(); }); };
  FRichEdit->OnNavigate = [this](TFmxCorvaniteInplaceRichEdit*) { RichNavigate(); };
  FRichEdit->OnChanged = [this](TFmxCorvaniteInplaceRichEdit*) { Guarded([this] { RichChanged(); }); };
  FRichEdit->OnExit = [this](TFmxCorvaniteInplaceRichEdit*) { EditorExit(); };
  FMiniBar = new TFmxCorvaniteRichMiniBar(this);
  FMiniBar->setVisible(false);
  FMiniBar->LinkEditor(FRichEdit);
  FMiniBar->OnFillColor = [this](TObject*) { MiniBarFill(); };
  FScrollHorz = new TFmxCorvaniteScrollBar(this);
  FScrollHorz->SetOrientation(Qt::Horizontal);
  FScrollVert = new TFmxCorvaniteScrollBar(this);
  FScrollVert->SetOrientation(Qt::Vertical);
  for (TFmxCorvaniteScrollBar* bar : {FScrollHorz, FScrollVert}) {
    bar->setActiveFocusOnTab(false);
    bar->OnChange = [this](QObject* ASender) { Guarded([&] { ScrollChange(ASender); }); };
    bar->OnGrowRequest = [this](QObject* ASender, float ADelta) {
      Guarded([&] { ScrollGrowRequest(ASender, ADelta); });
    };
    bar->SetCapsule(FCapsuleScrollBar);
  }
  FHintTip = new TFmxHintTip(this);
  QObject::connect(&FSelectScrollTimer, &QTimer::timeout, this, [this] { Guarded([this] { SelectScrollTimerTick(); }); });
}

TFmxCorvaniteGridView::~TFmxCorvaniteGridView() {
  FRichEdit->OnChanged = nullptr;
  FRichEdit->OnExit = nullptr;
  FSelectScrollTimer.stop();
  UnbindSheetChangeHandlers();
  FController.reset();
}

void TFmxCorvaniteGridView::Guarded(const std::function<void()>& AStep) {
  try {
    AStep();
  } catch (const std::exception& e) {
    FCommitting = false;
    FUpdatingScroll = false;
    StopSelectScrollTimer();
    GridReleasePointer();
    CorvaniteMessageDialog(e.what(), TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
  } catch (...) {
    FCommitting = false;
    FUpdatingScroll = false;
    StopSelectScrollTimer();
    GridReleasePointer();
    CorvaniteMessageDialog("Unexpected error", TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK);
  }
}

bool TFmxCorvaniteGridView::IsEditingNow() const {
  return FController != nullptr && FController->IsEditing() && FRichEdit->isVisible();
}

void TFmxCorvaniteGridView::SetWorkbook(TWorkbook* AWorkbook) {
  BindWorkbook(AWorkbook);
  UpdateGridLayout();
  InvalidateAll();
}

void TFmxCorvaniteGridView::SyncDpi() {
  if (FController == nullptr) return;
  TGridViewport& viewport = FController->Viewport();
  const TWorksheet* sheet = ActiveSheet();
  viewport.SetDPI(96);
  viewport.SetZoom(sheet != nullptr ? sheet->Zoom : 100);
  const int32_t eff = viewport.EffectiveDPI();
  FRichEdit->SetRenderScale(static_cast<float>(eff) / 96);
  if (sheet == nullptr || sheet->ShowHeaders) {
    float w = static_cast<float>(std::max(1, FRowHeaderWidth));
    if (sheet != nullptr && FAutoRowHeaderWidth && viewport.ClientHeight() > 0)
      w = static_cast<float>(RoundToInt(TGridViewport::SuggestedRowHeaderWidth(FController->GetVisibleRange().EndRow)));
    float headerWidth = w * static_cast<float>(eff) / 96;
    float headerHeight = static_cast<float>(std::max(1, FColHeaderHeight)) * static_cast<float>(eff) / 96;
    float colHeaderTop = 0;
    if (sheet != nullptr) {
      headerWidth += static_cast<float>(sheet->Sizing().OutlineGutterPixels(eff));
      colHeaderTop = static_cast<float>(sheet->Sizing().OutlineColGutterPixels(eff));
      headerHeight += colHeaderTop;
    }
    viewport.SetHeaderWidth(headerWidth);
    viewport.SetHeaderHeight(headerHeight);
    viewport.SetColHeaderTop(colHeaderTop);
  } else {
    viewport.SetHeaderWidth(0);
    viewport.SetHeaderHeight(0);
    viewport.SetColHeaderTop(0);
  }
}

float TFmxCorvaniteGridView::CanvasScale() const {
  const float zoom = FController != nullptr ? static_cast<float>(FController->Viewport().Zoom()) : 100.0f;
  return std::max(10.0f, zoom) / 100;
}

QRectF TFmxCorvaniteGridView::ExpectedGridRect() const {
  const qreal hbar = FShowHorzScrollBar && !FExternalHorzScrollBar ? kScrollBarThickness : 0;
  const qreal vbar = FShowVertScrollBar ? kScrollBarThickness : 0;
  const qreal w = width(), h = height();
  if (SheetRightToLeft()) return QRectF(QPointF(vbar, 0), QPointF(std::max(vbar, w), std::max(0.0, h - hbar)));
  return QRectF(0, 0, std::max(0.0, w - vbar), std::max(0.0, h - hbar));
}

void TFmxCorvaniteGridView::UpdateGridLayout() {
  SyncDpi();
  const qreal hbar = FShowHorzScrollBar && !FExternalHorzScrollBar ? kScrollBarThickness : 0;
  const qreal vbar = FShowVertScrollBar ? kScrollBarThickness : 0;
  const qreal w = width(), h = height();
  if (!FExternalHorzScrollBar) FScrollHorz->setVisible(FShowHorzScrollBar);
  FScrollVert->setVisible(FShowVertScrollBar);
  FGridClientRect = ExpectedGridRect();
  const bool rtl = SheetRightToLeft();
  if (!FExternalHorzScrollBar && FShowHorzScrollBar) {
    FScrollHorz->setPosition(QPointF(rtl ? vbar : 0, h - hbar));
    FScrollHorz->setSize(QSizeF(std::max(0.0, w - vbar), hbar));
  }
  if (FShowVertScrollBar) {
    FScrollVert->setPosition(QPointF(rtl ? 0 : w - vbar, 0));
    FScrollVert->setSize(QSizeF(vbar, std::max(0.0, h - hbar)));
  }
  if (FController != nullptr) {
    FController->SetClientSize(static_cast<float>(FGridClientRect.width()), static_cast<float>(FGridClientRect.height()));
    // The automatic row-header width follows the last visible row, which the size moves.
    SyncDpi();
  }
  UpdateScrollbars();
}

void TFmxCorvaniteGridView::geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) {
  QQuickPaintedItem::geometryChange(ANewGeometry, AOldGeometry);
  if (ANewGeometry.size() == AOldGeometry.size()) return;
  Guarded([this] {
    UpdateGridLayout();
    RepositionEditor();
    RequestRepaint();
  });
}

void TFmxCorvaniteGridView::RefreshLayout() {
  UpdateGridLayout();
  RequestRepaint();
}

void TFmxCorvaniteGridView::GridPlaceBars(const TGridScrollBarRange& AVertical,
                                          const TGridScrollBarRange& AHorizontal) {
  const auto place = [](TFmxCorvaniteScrollBar* ABar, const TGridScrollBarRange& ARange) {
    ABar->SetMin(static_cast<float>(ARange.Min));
    ABar->SetMax(static_cast<float>(ARange.Max));
    ABar->SetViewportSize(static_cast<float>(ARange.Page));
    ABar->SetValue(static_cast<float>(ARange.Value));
  };
  place(FScrollVert, AVertical);
  place(FScrollHorz, AHorizontal);
}

void TFmxCorvaniteGridView::ScrollChange(QObject* ASender) {
  const TFmxCorvaniteScrollBar* bar = ASender == FScrollVert ? FScrollVert : FScrollHorz;
  ScrollToBarValue(ASender == FScrollVert, static_cast<int32_t>(bar->Value()));
}

void TFmxCorvaniteGridView::ScrollGrowRequest(QObject* ASender, float ADelta) {
  if (FController == nullptr || FUpdatingScroll) return;
  TFmxCorvaniteScrollBar* bar = ASender == FScrollVert ? FScrollVert : FScrollHorz;
  bar->SetMax(static_cast<float>(GrowScrollExtent(bar == FScrollVert, std::max(1, static_cast<int32_t>(std::ceil(ADelta))))));
}

void TFmxCorvaniteGridView::GridScrolled(const TGridPaintedView&) {
  RepositionEditor();
  RequestRepaint();
}

void TFmxCorvaniteGridView::SyncViewSettings() {
  ClearHyperlinkHover();
  SyncDpi();
  UpdateGridLayout();
  if (FController != nullptr) FPrevSelection->Assign(FController->Selection());
  InvalidateAll();
}

void TFmxCorvaniteGridView::ApplyTheme(TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FSheetBackground = ColorRefToARGB(ATheme->GetSheetBackground(), 255);
  SetGridLineColor(ATheme->GetGridLine());
  SetFreezeLineColor(ATheme->GetFreezeLine());
  if (FController != nullptr) FController->SetUiTheme(ATheme);
  FRichEdit->ApplyTheme(ATheme);
  FMiniBar->ApplyTheme(ATheme);
  FScrollHorz->ApplyTheme(ATheme);
  FScrollVert->ApplyTheme(ATheme);
  static_cast<TFmxHintTip*>(FHintTip)->SetColors(ColorRefToARGB(ATheme->GetTipBackground(), 255),
                                                 ColorRefToARGB(ATheme->GetTipBorder(), 255),
                                                 ColorRefToARGB(ATheme->GetTipText(), 255));
  InvalidateAll();
}

void TFmxCorvaniteGridView::SetAllowRichTextEdit(bool AValue) {
  if (FAllowRichTextEdit == AValue) return;
  FAllowRichTextEdit = AValue;
  FRichEdit->SetAllowRichFormatting(AValue);
  if (!AValue) FMiniBar->setVisible(false);
}

void TFmxCorvaniteGridView::SetCapsuleScrollBar(bool AValue) {
  if (FCapsuleScrollBar == AValue) return;
  FCapsuleScrollBar = AValue;
  FScrollHorz->SetCapsule(AValue);
  FScrollVert->SetCapsule(AValue);
}

void TFmxCorvaniteGridView::ShowHintTip(float AX, float AY) {
  auto* tip = static_cast<TFmxHintTip*>(FHintTip);
  if (FHint.isEmpty()) {
    tip->setVisible(false);
    return;
  }
  tip->SetText(FHint);
  // Below and right of the pointer, kept inside the view.
  const qreal x = std::max(0.0, std::min(static_cast<qreal>(AX) + 12, width() - tip->width()));
  qreal y = static_cast<qreal>(AY) + 20;
  if (y + tip->height() > height()) y = std::max(0.0, static_cast<qreal>(AY) - 4 - tip->height());
  tip->setPosition(QPointF(x, y));
  tip->setVisible(true);
}

// --- Repaints ---------------------------------------------------------------

void TFmxCorvaniteGridView::RequestRepaint() {
  if (FUpdateLock > 0) {
    FPaintPending = true;
    return;
  }
  ++FRepaintCount;
  WholeUpdate();
}

void TFmxCorvaniteGridView::RequestGridRepaint(const TGridRect& ARect) {
  if (FUpdateLock > 0) {
    FPaintPending = true;
    return;
  }
  const QRectF g = FGridClientRect;
  const QRectF r = QRectF(QPointF(g.left() + ARect.Left, g.top() + ARect.Top),
                          QPointF(g.left() + ARect.Right, g.top() + ARect.Bottom))
                       .intersected(g);
  if (r.isEmpty()) return;
  ++FRepaintCount;
  // Qt narrows a pending whole update to the part asked for next: the part
  // waits for nothing then.
  if (!FWholeUpdatePending) update(r.toAlignedRect());
}

void TFmxCorvaniteGridView::WholeUpdate() {
  FWholeUpdatePending = true;
  update();
}

void TFmxCorvaniteGridView::EndUpdate() {
  if (FUpdateLock <= 0) return;
  --FUpdateLock;
  // Each row the held changes touched, measured once (grown only).
  if (FUpdateLock == 0 && FController != nullptr && FAutoRowHeight && FRowHeights.MeasureHeld(*FController))
    UpdateGridLayout();
  if (FUpdateLock == 0 && FPaintPending) {
    FPaintPending = false;
    RequestRepaint();
  }
}

void TFmxCorvaniteGridView::InvalidateCell(int32_t, int32_t) { RequestRepaint(); }
void TFmxCorvaniteGridView::InvalidateRange(const TCellRange&) { RequestRepaint(); }
void TFmxCorvaniteGridView::InvalidateFromCol(int32_t) { RequestRepaint(); }
void TFmxCorvaniteGridView::InvalidateFromRow(int32_t) { RequestRepaint(); }
void TFmxCorvaniteGridView::InvalidateAll() { RequestRepaint(); }
void TFmxCorvaniteGridView::InvalidateSelectionDelta(const TGridSelection&) { RequestRepaint(); }

void TFmxCorvaniteGridView::paint(QPainter* APainter) {
  if (APainter == nullptr) return;
  FWholeUpdatePending = false;
  const QRectF expected = ExpectedGridRect();
  if (std::fabs(expected.width() - FGridClientRect.width()) > 0.5 ||
      std::fabs(expected.height() - FGridClientRect.height()) > 0.5 ||
      std::fabs(expected.left() - FGridClientRect.left()) > 0.5) {
    UpdateGridLayout();
  } else {
    SyncDpi();
    if (FController != nullptr)
      FController->SetClientSize(static_cast<float>(FGridClientRect.width()),
                                 static_cast<float>(FGridClientRect.height()));
  }
  // A partial update comes with the painter clipped to it: only that part is drawn.
  const QRectF part = APainter->hasClipping() ? APainter->clipBoundingRect() : QRectF();
  const QColor background = QColor::fromRgba(FSheetBackground);
  APainter->fillRect(QRectF(0, 0, width(), height()), background);
  if (FController == nullptr) return;
  try {
    APainter->save();
    struct TRestore {
      QPainter* Painter;
      ~TRestore() { Painter->restore(); }
    } restore{APainter};
    // The grid area was filled with the item: filling it again would change no pixel.
    APainter->setClipRect(FGridClientRect, Qt::IntersectClip);
    TFmxGridCanvas canvas(APainter, CanvasScale(), static_cast<float>(FGridClientRect.left()),
                          static_cast<float>(FGridClientRect.top()), true);
    TGridRect clip{0, 0, static_cast<float>(std::max(1.0, std::ceil(FGridClientRect.width()))),
                   static_cast<float>(std::max(1.0, std::ceil(FGridClientRect.height())))};
    if (!part.isEmpty()) {
      const QRectF local = part.translated(-FGridClientRect.topLeft());
      clip.Left = std::max(clip.Left, static_cast<float>(std::floor(local.left())));
      clip.Top = std::max(clip.Top, static_cast<float>(std::floor(local.top())));
      clip.Right = std::min(clip.Right, static_cast<float>(std::ceil(local.right())));
      clip.Bottom = std::min(clip.Bottom, static_cast<float>(std::ceil(local.bottom())));
    }
    TGridRenderer::RenderSheet(*FController, &canvas, clip);
  } catch (const std::exception& e) {
    // A paint never throws into the scene graph; the report waits for the event loop.
    const std::string message = e.what();
    QMetaObject::invokeMethod(
        this, [message] { CorvaniteMessageDialog(message, TMsgDlgType::mtError, kMbOK, TMsgDlgBtn::mbOK); },
        Qt::QueuedConnection);
    return;
  }
  PaintResizeGuide(*APainter);
}

void TFmxCorvaniteGridView::PaintResizeGuide(QPainter& APainter) {
  const QRectF& g = FGridClientRect;
  if (FController->IsHeaderReordering()) {
    const qreal pos = FController->HeaderDragGuidePos();
    APainter.setPen(QPen(QColor::fromRgba(0xFF00BFFF), 2));
    if (FController->HeaderDragIsRows())
      APainter.drawLine(QPointF(g.left(), g.top() + pos), QPointF(g.right(), g.top() + pos));
    else
      APainter.drawLine(QPointF(g.left() + pos, g.top()), QPointF(g.left() + pos, g.bottom()));
  } else if (!FLiveRowColResize && FController->IsResizing()) {
    const qreal pos = FController->ResizeGuidePos();
    APainter.setPen(QPen(QColor::fromRgba(0xFF000000), 1));
    if (FController->ResizeKind() == rkCol)
      APainter.drawLine(QPointF(g.left() + pos, g.top()), QPointF(g.left() + pos, g.bottom()));
    else
      APainter.drawLine(QPointF(g.left(), g.top() + pos), QPointF(g.right(), g.top() + pos));
  }
}

}  // namespace corvanite
