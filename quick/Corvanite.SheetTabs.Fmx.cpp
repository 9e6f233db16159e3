// The sheet-tab strip and the splitter beside it: tab geometry (caption + 24,
// 16 more when active, at least 44; the "+" tab at least 36; gaps of 6),
// right-to-left order, scrolling with repeating buttons, "..." paging, the
// painted shapes, and the splitter's drag with its 80-px floor.
#include "Corvanite.SheetTabs.Fmx.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Text.h"
#include "Corvanite.Qt.TabColors.h"
#include "Corvanite.Qt.TabStripGeometry.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kStripPadding = 2;
constexpr int32_t kHitNone = 0, kHitPrev = 1, kHitNext = 2, kHitMore = 3, kHitNew = 4, kHitTab = 5;

QColor ThemeColor(uint32_t AColorRef) { return QColor::fromRgba(ColorRefToARGB(AColorRef, 255)); }

// A rectangle with its two bottom corners rounded by ARadius.
QPainterPath BottomRoundedRect(const QRectF& ARect, qreal ARadius) {
  const qreal r = std::min({ARadius, ARect.width() / 2, ARect.height() / 2});
  QPainterPath path;
  path.moveTo(ARect.topLeft());
  path.lineTo(ARect.topRight());
  path.lineTo(ARect.right(), ARect.bottom() - r);
  path.arcTo(QRectF(ARect.right() - 2 * r, ARect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
  path.lineTo(ARect.left() + r, ARect.bottom());
  path.arcTo(QRectF(ARect.left(), ARect.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

TFmxCorvaniteSheetTabs::TFmxCorvaniteSheetTabs(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setHeight(22);
  setClip(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptHoverEvents(true);
  FScrollTimer.setInterval(kFirstRepeatMs);
  QObject::connect(&FScrollTimer, &QTimer::timeout, this, [this] { ScrollRepeatTick(); });
}

TFmxCorvaniteSheetTabs::~TFmxCorvaniteSheetTabs() { StopScrollRepeat(); }

QFont TFmxCorvaniteSheetTabs::TabFont(bool AItalic) const {
  QFont font(FUiFontName);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(FUiFontSize))));
  font.setBold(FBold);
  font.setItalic(FItalic || AItalic);
  return font;
}

float TFmxCorvaniteSheetTabs::TabWidth(const QString& ACaption, bool AActive, bool APlus) const {
  const QFontMetricsF metrics(TabFont(false));
  return TQtTabStripGeometry<float>::TabWidth(static_cast<float>(metrics.horizontalAdvance(ACaption)), AActive, APlus);
}

float TFmxCorvaniteSheetTabs::SideButtonWidth() const { return std::max(28.0f, FUiFontSize + 16); }

float TFmxCorvaniteSheetTabs::ScrollButtonWidth() const { return std::max(14.0f, FUiFontSize + 4); }

float TFmxCorvaniteSheetTabs::PreferredHeight() const { return std::max(20.0f, FUiFontSize + 8); }

void TFmxCorvaniteSheetTabs::FitToFont() {
  if (isVisible()) setHeight(PreferredHeight());
}

bool TFmxCorvaniteSheetTabs::RightToLeft() const {
  if (FWorkbook == nullptr) return false;
  const TWorksheet* sheet = FWorkbook->ActiveSheet();
  return sheet != nullptr && sheet->RightToLeft;
}

bool TFmxCorvaniteSheetTabs::IsIncluded(int32_t AIndex) const {
  const TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->GetSheet(AIndex) : nullptr;
  return sheet != nullptr && (sheet->IsVisible() || FShowHiddenSheets);
}

QRectF TFmxCorvaniteSheetTabs::PrevButtonRect() const { return QRectF(kStripPadding, 0, FPrevWidth, height()); }

QRectF TFmxCorvaniteSheetTabs::NextButtonRect() const {
  return QRectF(kStripPadding + FPrevWidth, 0, FNavWidth - FPrevWidth, height());
}

QRectF TFmxCorvaniteSheetTabs::NewButtonRect() const {
  if (!FNewVisible) return QRectF();
  const float w = SideButtonWidth();
  return QRectF(width() - kStripPadding - w, 0, w, height());
}

QRectF TFmxCorvaniteSheetTabs::MoreButtonRect() const {
  if (!FMoreVisible) return QRectF();
  const float w = SideButtonWidth();
  const qreal right = FNewVisible ? NewButtonRect().left() : width() - kStripPadding;
  return QRectF(right - w, 0, w, height());
}

QRectF TFmxCorvaniteSheetTabs::ViewportRect() const {
  const qreal left = kStripPadding + FNavWidth;
  qreal right = width() - kStripPadding;
  if (FNewVisible) right -= SideButtonWidth();
  if (FMoreVisible) right -= SideButtonWidth();
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

float TFmxCorvaniteSheetTabs::MaxScroll() const {
  return TQtTabStripGeometry<float>::MaxScroll(FContentWidth, static_cast<float>(ViewportRect().width()));
}

bool TFmxCorvaniteSheetTabs::MoreVisible() const { return FMoreVisible; }

void TFmxCorvaniteSheetTabs::Link(TWorkbook* AWorkbook) {
  FWorkbook = AWorkbook;
  FScrollPos = 0;
  RebuildTabs();
}

void TFmxCorvaniteSheetTabs::RefreshTabs() { RebuildTabs(); }

void TFmxCorvaniteSheetTabs::RebuildTabs() {
  if (FRebuilding) return;
  FRebuilding = true;
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } guard{FRebuilding};
  FTabs.clear();
  const bool rtl = RightToLeft();
  // The buttons first: their visibility decides the viewport's width.
  FNewVisible = !rtl && FShowNewButton;
  if (FWorkbook == nullptr) {
    FContentWidth = 0;
    FMoreVisible = false;
    ApplyScrollPos();
    update();
    return;
  }
  const int32_t active = FWorkbook->ActiveSheetIndex();
  FContentWidth = 2;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i)
    if (IsIncluded(i))
      FContentWidth += TabWidth(QString::fromStdU16String(FWorkbook->GetSheet(i)->Name), i == active, false) + kTabGap;
  if (rtl && FShowNewButton) FContentWidth += TabWidth(QStringLiteral("+"), false, true) + kTabGap;
  FMoreVisible = !rtl && FContentWidth - static_cast<float>(ViewportRect().width()) > 0.5f;
  const float viewportWidth = static_cast<float>(ViewportRect().width());
  FContentStripWidth = std::max(FContentWidth, viewportWidth);
  std::vector<int32_t> included;
  for (int32_t i = 0; i < FWorkbook->SheetCount(); ++i)
    if (IsIncluded(i)) included.push_back(i);
  float activeX = 0, activeWidth = 0;
  bool activeMade = false;
  float x = rtl ? FContentStripWidth - 2 : 2;
  for (size_t k = 0; k < included.size(); ++k) {
    const int32_t i = included[k];
    const TWorksheet* sheet = FWorkbook->GetSheet(i);
    TTab tab;
    tab.SheetIndex = i;
    tab.Caption = QString::fromStdU16String(sheet->Name);
    tab.Active = i == active;
    tab.Hidden = !sheet->IsVisible();
    TSheetTabColors colors;
    tab.HasTabColor = SheetTabColors(*FWorkbook, *sheet, tab.Active, colors);
    tab.TabFace = colors.Face;
    tab.TabUnderline = colors.Underline;
    tab.TabCaption = colors.Caption;
    tab.Width = TabWidth(tab.Caption, tab.Active, false);
    const bool nextActive = k + 1 < included.size() && included[k + 1] == active;
    tab.Separator = !tab.Active && !nextActive;
    if (rtl) {
      x -= tab.Width;
      tab.X = x;
      x -= kTabGap;
    } else {
      tab.X = x;
      x += tab.Width + kTabGap;
    }
    if (tab.Active) {
      activeX = tab.X;
      activeWidth = tab.Width;
      activeMade = true;
    }
    FTabs.push_back(tab);
  }
  if (rtl && FShowNewButton) {
    TTab plus;
    plus.Caption = QStringLiteral("+");
    plus.Plus = true;
    plus.Width = TabWidth(plus.Caption, false, true);
    x -= plus.Width;
    plus.X = x;
    FTabs.push_back(plus);
  }
  FLastViewportWidth = viewportWidth;
  if (activeMade)
    EnsureTabVisible(activeX, activeWidth);
  else
    ApplyScrollPos();
  update();
}

void TFmxCorvaniteSheetTabs::ApplyScrollPos() {
  FScrollPos = std::clamp(FScrollPos, 0.0f, MaxScroll());
  update();
}

void TFmxCorvaniteSheetTabs::ScrollBy(float ADelta) {
  FScrollPos += ADelta;
  ApplyScrollPos();
}

void TFmxCorvaniteSheetTabs::EnsureTabVisible(float AX, float AWidth) {
  FScrollPos =
      TQtTabStripGeometry<float>::ScrollToShow(FScrollPos, AX, AWidth, static_cast<float>(ViewportRect().width()));
  ApplyScrollPos();
}

void TFmxCorvaniteSheetTabs::StartScrollRepeat(float ADelta) {
  if (MaxScroll() <= 0) return;
  if (ADelta < 0 && FScrollPos <= 0) return;
  if (ADelta > 0 && FScrollPos >= MaxScroll()) return;
  FScrollDelta = ADelta;
  ScrollBy(ADelta);
  const bool atEnd = ADelta < 0 ? FScrollPos <= 0 : FScrollPos >= MaxScroll();
  if (!atEnd) {
    FScrollTimer.setInterval(kFirstRepeatMs);
    FScrollTimer.start();
  }
}

void TFmxCorvaniteSheetTabs::StopScrollRepeat() {
  FScrollDelta = 0;
  FScrollTimer.stop();
}

void TFmxCorvaniteSheetTabs::ScrollRepeatTick() {
  const bool atEnd = FScrollDelta < 0 ? FScrollPos <= 0 : FScrollPos >= MaxScroll();
  if (FScrollDelta == 0 || atEnd) {
    StopScrollRepeat();
    return;
  }
  FScrollTimer.setInterval(kRepeatMs);
  ScrollBy(FScrollDelta);
}

void TFmxCorvaniteSheetTabs::PageClick() {
  if (MaxScroll() <= 0.5f) return;
  if (FScrollPos < MaxScroll() - 0.5f) {
    const float vw = static_cast<float>(ViewportRect().width());
    ScrollBy(vw > 0 ? std::max(220.0f, vw / 2) : 220.0f);
  } else {
    FScrollPos = 0;
    ApplyScrollPos();
  }
}

void TFmxCorvaniteSheetTabs::TabClick(int32_t ASheetIndex) {
  if (FWorkbook == nullptr || ASheetIndex < 0) return;
  FWorkbook->SetActiveSheetIndex(ASheetIndex);
  RebuildTabs();
  if (OnSheetTabClick) OnSheetTabClick(this, ASheetIndex);
  if (OnSheetChanged) OnSheetChanged(this);
}

void TFmxCorvaniteSheetTabs::NewSheetClick() {
  if (OnNewSheet) OnNewSheet(this);
}

void TFmxCorvaniteSheetTabs::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FTabActive = ThemeColor(ATheme->GetTabActive());
  FTabAccent = ThemeColor(ATheme->GetTabAccent());
  FTabText = ThemeColor(ATheme->GetTabText());
  FTabTextMuted = ThemeColor(ATheme->GetTabTextMuted());
  FTabScrollEnabled = ThemeColor(ATheme->GetTabScrollEnabled());
  FTabScrollDisabled = ThemeColor(ATheme->GetTabScrollDisabled());
  FBarBg = ThemeColor(ATheme->GetTabBarBackground());
  RebuildTabs();
  update();
}

void TFmxCorvaniteSheetTabs::ApplyFont(const QFont& AFont) {
  FUiFontName = AFont.family();
  FUiFontSize = AFont.pixelSize() > 0 ? static_cast<float>(AFont.pixelSize()) : static_cast<float>(AFont.pointSizeF());
  FBold = AFont.bold();
  FItalic = AFont.italic();
  FitToFont();
  const float w = ScrollButtonWidth();
  FNavWidth = 2 * w;
  FPrevWidth = w;
  RebuildTabs();
  update();
}

float TFmxCorvaniteSheetTabs::PreferredStripWidth() const {
  float w = FContentWidth + FNavWidth + 2 * kStripPadding;
  if (FMoreVisible) w += SideButtonWidth();
  if (FNewVisible) w += SideButtonWidth();
  return std::max(80.0f, w);
}

void TFmxCorvaniteSheetTabs::SetShowNewButton(bool AValue) {
  if (FShowNewButton == AValue) return;
  FShowNewButton = AValue;
  RebuildTabs();
}

void TFmxCorvaniteSheetTabs::SetShowHiddenSheets(bool AValue) {
  if (FShowHiddenSheets == AValue) return;
  FShowHiddenSheets = AValue;
  RebuildTabs();
}

void TFmxCorvaniteSheetTabs::SetStripDragging(bool AValue) {
  if (FDraggingStrip == AValue) return;
  FDraggingStrip = AValue;
  if (!AValue) update();
}

void TFmxCorvaniteSheetTabs::ViewportResized() {
  const float vw = static_cast<float>(ViewportRect().width());
  if (vw == FLastViewportWidth) return;
  FLastViewportWidth = vw;
  if (!FDraggingStrip && RightToLeft() && !FRebuilding) {
    RebuildTabs();
    return;
  }
  FContentStripWidth = std::max(FContentWidth, vw);
  ApplyScrollPos();
}

void TFmxCorvaniteSheetTabs::geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) {
  QQuickPaintedItem::geometryChange(ANewGeometry, AOldGeometry);
  if (ANewGeometry.size() != AOldGeometry.size()) ViewportResized();
}

int32_t TFmxCorvaniteSheetTabs::HitAt(const QPointF& APoint, int32_t& ASheetIndex, bool& APlusTab) const {
  ASheetIndex = -1;
  APlusTab = false;
  if (PrevButtonRect().contains(APoint)) return kHitPrev;
  if (NextButtonRect().contains(APoint)) return kHitNext;
  if (FMoreVisible && MoreButtonRect().contains(APoint)) return kHitMore;
  if (FNewVisible && NewButtonRect().contains(APoint)) return kHitNew;
  const QRectF viewport = ViewportRect();
  if (!viewport.contains(APoint)) return kHitNone;
  const float cx = static_cast<float>(APoint.x() - viewport.left()) + FScrollPos;
  for (const TTab& tab : FTabs)
    if (cx >= tab.X && cx < tab.X + tab.Width) {
      ASheetIndex = tab.SheetIndex;
      APlusTab = tab.Plus;
      return kHitTab;
    }
  return kHitNone;
}

void TFmxCorvaniteSheetTabs::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  int32_t index = -1;
  bool plus = false;
  const int32_t hit = HitAt(AEvent->position(), index, plus);
  FPressedScroll = hit == kHitPrev || hit == kHitNext;
  if (hit == kHitPrev) StartScrollRepeat(-kScrollStep);
  if (hit == kHitNext) StartScrollRepeat(kScrollStep);
}

void TFmxCorvaniteSheetTabs::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (FPressedScroll) {
    FPressedScroll = false;
    StopScrollRepeat();
    return;
  }
  int32_t index = -1;
  bool plus = false;
  switch (HitAt(AEvent->position(), index, plus)) {
    case kHitMore: PageClick(); break;
    case kHitNew: NewSheetClick(); break;
    case kHitTab:
      if (plus)
        NewSheetClick();
      else
        TabClick(index);
      break;
    default: break;
  }
}

void TFmxCorvaniteSheetTabs::hoverMoveEvent(QHoverEvent* AEvent) {
  int32_t index = -1;
  bool plus = false;
  const int32_t hit = HitAt(AEvent->position(), index, plus);
  if (hit == kHitTab || hit == kHitNew || hit == kHitMore)
    setCursor(Qt::PointingHandCursor);
  else
    unsetCursor();
}

void TFmxCorvaniteSheetTabs::hoverLeaveEvent(QHoverEvent* AEvent) {
  QQuickPaintedItem::hoverLeaveEvent(AEvent);
  StopScrollRepeat();
  unsetCursor();
}

void TFmxCorvaniteSheetTabs::paint(QPainter* APainter) {
  QPainter& p = *APainter;
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(QRectF(0, 0, width(), height()), FBarBg);
  const QFont buttonFont = TabFont(false);
  p.setFont(buttonFont);
  p.setPen(PrevEnabledLook() ? FTabScrollEnabled : FTabScrollDisabled);
  p.drawText(PrevButtonRect(), Qt::AlignCenter, QStringLiteral("<"));
  p.setPen(NextEnabledLook() ? FTabScrollEnabled : FTabScrollDisabled);
  p.drawText(NextButtonRect(), Qt::AlignCenter, QStringLiteral(">"));
  p.setPen(FTabTextMuted);
  if (FMoreVisible) p.drawText(MoreButtonRect(), Qt::AlignCenter, QStringLiteral("..."));
  if (FNewVisible) p.drawText(NewButtonRect(), Qt::AlignCenter, QStringLiteral("+"));
  const QRectF viewport = ViewportRect();
  p.save();
  p.setClipRect(viewport, Qt::IntersectClip);
  p.translate(viewport.left() - FScrollPos, 0);
  const qreal h = std::max(18.0, viewport.height());
  QColor shadow = FTabTextMuted;
  shadow.setAlpha(0x30);
  for (const TTab& tab : FTabs) {
    const QRectF box(tab.X, 0, tab.Width, h);
    QRectF textBox = box;
    if (tab.Active) {
      p.fillPath(BottomRoundedRect(QRectF(tab.X + 5, 1, tab.Width - 8, h), 6), shadow);
      p.fillRect(QRectF(box.left(), 6, 1, std::max(0.0, h - 12)), FTabTextMuted);
      p.fillRect(QRectF(box.right() - 1, 6, 1, std::max(0.0, h - 12)), FTabTextMuted);
      const QRectF body(box.left() + 4, 0, std::max(0.0, box.width() - 8), h);
      p.fillPath(BottomRoundedRect(body, 6), tab.HasTabColor ? ThemeColor(tab.TabFace) : FTabActive);
      p.fillRect(QRectF(body.left() + 12, body.bottom() - 4, std::max(0.0, body.width() - 24), 2),
                 tab.HasTabColor ? ThemeColor(tab.TabUnderline) : FTabAccent);
      textBox = body;
    } else {
      if (tab.HasTabColor) p.fillRect(QRectF(box.left() + 1, 0, std::max(0.0, box.width() - 2), h - 1), ThemeColor(tab.TabFace));
      if (tab.Separator && !tab.Plus) p.fillRect(QRectF(box.right() - 1, 6, 1, std::max(0.0, h - 12)), FTabTextMuted);
    }
    p.setFont(TabFont(tab.Hidden));
    if (tab.HasTabColor) {
      p.setPen(ThemeColor(tab.TabCaption));
    } else {
      p.setPen(tab.Active ? QColor(Qt::black) : (tab.Hidden || tab.Plus) ? FTabTextMuted : FTabText);
    }
    p.drawText(textBox, Qt::AlignCenter, tab.Caption);
  }
  p.restore();
}

// --- The splitter -------------------------------------------------------------

TFmxCorvaniteTabSplitter::TFmxCorvaniteTabSplitter(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setWidth(10);
  setAcceptedMouseButtons(Qt::LeftButton);
  setCursor(Qt::SizeHorCursor);
}

void TFmxCorvaniteTabSplitter::ApplyTheme(const QColor& ABar, const QColor& AGrip) {
  FBar = ABar;
  FGrip = AGrip;
  update();
}

void TFmxCorvaniteTabSplitter::paint(QPainter* APainter) {
  APainter->fillRect(QRectF(0, 0, width(), height()), FBar);
  APainter->setRenderHint(QPainter::Antialiasing, true);
  APainter->setPen(Qt::NoPen);
  APainter->setBrush(FGrip);
  const qreal cx = width() / 2, cy = height() / 2;
  for (const qreal dy : {-5.0, 0.0, 5.0}) APainter->drawEllipse(QRectF(cx - 1.5, cy + dy - 1.5, 3, 3));
}

void TFmxCorvaniteTabSplitter::MouseDown(float ASceneX) {
  QQuickItem* parent = parentItem();
  if (parent == nullptr) return;
  QQuickItem* leftTarget = nullptr;
  QQuickItem* rightTarget = nullptr;
  for (QQuickItem* sibling : parent->childItems()) {
    if (sibling == this || !sibling->isVisible()) continue;
    const TFmxAlign align = FmxAlignOf(sibling);
    if (align == TFmxAlign::Left && sibling->x() + sibling->width() <= x() + 1) {
      if (leftTarget == nullptr || sibling->x() + sibling->width() >= leftTarget->x() + leftTarget->width())
        leftTarget = sibling;
    } else if (align == TFmxAlign::Right && sibling->x() >= x() + width() - 1) {
      if (rightTarget == nullptr || sibling->x() <= rightTarget->x()) rightTarget = sibling;
    }
  }
  FTarget = leftTarget != nullptr ? leftTarget : rightTarget;
  if (FTarget == nullptr) return;
  FDown = true;
  FDownAbsX = ASceneX;
  FDownW = static_cast<float>(FTarget->width());
  if (auto* tabs = dynamic_cast<TFmxCorvaniteSheetTabs*>(FTarget)) tabs->SetStripDragging(true);
  FScrollBar = nullptr;
  for (QQuickItem* sibling : parent->childItems())
    if (sibling != this && sibling != FTarget && sibling->isVisible() && FmxAlignOf(sibling) == TFmxAlign::Client) {
      FScrollBar = sibling;
      break;
    }
  FTargetAlign = FmxAlignOf(FTarget);
  FSelfAlign = FmxAlignOf(this);
  FmxSetAlign(FTarget, TFmxAlign::None);
  FmxSetAlign(this, TFmxAlign::None);
  if (FScrollBar != nullptr) {
    FScrollAlign = FmxAlignOf(FScrollBar);
    FmxSetAlign(FScrollBar, TFmxAlign::None);
  }
}

void TFmxCorvaniteTabSplitter::MouseMove(float ASceneX) {
  if (!FDown || FTarget == nullptr) return;
  const float d = ASceneX - FDownAbsX;
  float w = FTargetAlign == TFmxAlign::Right ? FDownW - d : FDownW + d;
  w = std::max(FMinSize, w);
  if (QQuickItem* parent = parentItem())
    w = std::min(w, std::max(FMinSize, static_cast<float>(parent->width() - width()) - 48));
  if (std::fabs(w - static_cast<float>(FTarget->width())) < 0.5f) return;
  ApplyWidths(w);
  if (OnMoved) OnMoved(this);
}

void TFmxCorvaniteTabSplitter::ApplyWidths(float AWidth) {
  const qreal parentWidth = parentItem() != nullptr ? parentItem()->width() : 0;
  if (FTargetAlign == TFmxAlign::Right) {
    FTarget->setX(parentWidth - AWidth);
    FTarget->setWidth(AWidth);
    setX(parentWidth - AWidth - width());
    if (FScrollBar != nullptr) {
      FScrollBar->setX(0);
      FScrollBar->setWidth(std::max(0.0, x()));
    }
  } else {
    FTarget->setWidth(AWidth);
    setX(FTarget->x() + AWidth);
    if (FScrollBar != nullptr) {
      FScrollBar->setX(x() + width());
      FScrollBar->setWidth(std::max(0.0, parentWidth - x() - width()));
    }
  }
}

void TFmxCorvaniteTabSplitter::MouseUp() {
  if (FDown && FTarget != nullptr) {
    FmxSetAlign(FTarget, FTargetAlign);
    FmxSetAlign(this, FSelfAlign);
    if (FScrollBar != nullptr) FmxSetAlign(FScrollBar, FScrollAlign);
    FScrollBar = nullptr;
  }
  FDown = false;
  if (auto* tabs = dynamic_cast<TFmxCorvaniteSheetTabs*>(FTarget)) tabs->SetStripDragging(false);
  FTarget = nullptr;
}

void TFmxCorvaniteTabSplitter::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  MouseDown(static_cast<float>(AEvent->scenePosition().x()));
}

void TFmxCorvaniteTabSplitter::mouseMoveEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  MouseMove(static_cast<float>(AEvent->scenePosition().x()));
}

void TFmxCorvaniteTabSplitter::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  MouseUp();
}

}  // namespace corvanite
