#include "Corvanite.SheetTabs.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Qt.TabColors.h"
#include "Corvanite.Qt.TabStripGeometry.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

using vclcanvas::ToQColor;

namespace {

constexpr int kTabRepeatDelayMs = 350;
constexpr int kTabRepeatIntervalMs = 50;
constexpr int32_t kTabGap = 6;
constexpr int32_t kTabStart = 2;
constexpr int32_t kScrollStep = 100;

int32_t ScaleAt(int32_t AValue, int32_t ADpi) { return MulDiv(AValue, ADpi, 96); }

int32_t DpiOf(const QWidget& AWidget, int32_t AOverride) {
  return std::max(96, AOverride > 0 ? AOverride : AWidget.logicalDpiX());
}

int32_t TextWidthOf(const QFont& AFont, const QString& AText) {
  return QFontMetrics(AFont).horizontalAdvance(AText);
}

}  // namespace

// ---- TSheetTab ----

TSheetTab::TSheetTab(QWidget* AParent) : QWidget(AParent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

uint32_t TSheetTab::ActiveCaptionColor(uint32_t AActiveBg) noexcept {
  const uint32_t r = AActiveBg & 0xFFu;
  const uint32_t g = (AActiveBg >> 8) & 0xFFu;
  const uint32_t b = (AActiveBg >> 16) & 0xFFu;
  return 299 * r + 587 * g + 114 * b <= 128000 ? 0xFFFFFFu : 0x000000u;
}

void TSheetTab::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int32_t dpi = DpiOf(*this, 0);
  const int32_t s2 = std::max(2, ScaleAt(2, dpi));
  const int32_t s6 = std::max(4, ScaleAt(6, dpi));
  const int32_t inset6 = ScaleAt(6, dpi);
  const QRect client = rect();
  p.fillRect(client, ToQColor(BarBg));
  const auto divider = [&](int32_t AX) {
    p.setPen(ToQColor(DividerColor));
    p.drawLine(AX, client.top() + inset6, AX, client.bottom() + 1 - inset6);
  };
  QRect captionBox = client;
  uint32_t captionColor = TextColor;
  if (Active) {
    const int32_t in4 = ScaleAt(4, dpi);
    // Face in half-open coordinates: left .. right (exclusive), top .. bottom (exclusive).
    const int32_t fl = in4, fr = client.width() - in4, ft = 0, fb = client.height();
    QPainterPath face;
    face.addRoundedRect(QRectF(fl, ft - s6, fr + 1 - fl, fb + 1 - (ft - s6)), s6, s6);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(HasTabColor ? TabFace : ActiveBg));
    p.drawPath(face);
    p.fillRect(QRect(QPoint(fl + 12, fb - 2 * s2), QPoint(fr - 12 - 1, fb - s2 - 1)),
               ToQColor(HasTabColor ? TabUnderline : Accent));
    divider(client.left());
    divider(client.right());
    captionColor = HasTabColor ? TabCaptionColor : ActiveCaptionColor(ActiveBg);
    captionBox = QRect(fl, ft, fr - fl, std::max(0, fb - 2 * s2 - ft));
  } else {
    if (HasTabColor && !IsNew) {
      const int32_t in1 = ScaleAt(1, dpi);
      p.fillRect(QRect(QPoint(client.left() + in1, client.top()), QPoint(client.right() - in1, client.bottom() - in1)),
                 ToQColor(TabFace));
    }
    if (!IsNew && ShowDivider) divider(client.right());
    captionColor = IsNew || Hidden ? MutedColor : HasTabColor ? TabCaptionColor : TextColor;
  }
  QFont f = font();
  if (Hidden) f.setItalic(true);
  p.setFont(f);
  p.setPen(ToQColor(captionColor));
  const QString text = QFontMetrics(f).elidedText(QString::fromStdU16String(TabCaption), Qt::ElideRight,
                                                  captionBox.width());
  p.drawText(captionBox, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TSheetTab::mousePressEvent(QMouseEvent* AEvent) {
  FPressed = AEvent->button() == Qt::LeftButton;
  AEvent->accept();
}

void TSheetTab::mouseReleaseEvent(QMouseEvent* AEvent) {
  const bool click = FPressed && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint());
  FPressed = false;
  AEvent->accept();
  // Last statement: the handler may rebuild the strip, which frees this tab later.
  if (click && OnClick) OnClick(this);
}

void TSheetTab::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() == Qt::LeftButton && OnDoubleClick) OnDoubleClick(this);
}

void TSheetTab::contextMenuEvent(QContextMenuEvent* AEvent) {
  AEvent->accept();
  if (OnContextMenu) OnContextMenu(this, AEvent->globalPos());
}

// ---- TSheetTabScrollButton ----

TSheetTabScrollButton::TSheetTabScrollButton(QString ACaption, QWidget* AParent)
    : QWidget(AParent), Caption(std::move(ACaption)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void TSheetTabScrollButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(BarBg));
  p.setFont(font());
  p.setPen(ToQColor(ArrowColor));
  p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Caption);
}

void TSheetTabScrollButton::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() == Qt::LeftButton && OnPress) OnPress();
}

void TSheetTabScrollButton::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (OnStop) OnStop();
}

void TSheetTabScrollButton::leaveEvent(QEvent*) {
  if (OnStop) OnStop();
}

// ---- TCorvaniteSheetTabs ----

TCorvaniteSheetTabs::TCorvaniteSheetTabs(QWidget* AParent) : QWidget(AParent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(9);
  setFont(f);
  FViewport = new QWidget(this);
  FContent = new QWidget(FViewport);
  for (QWidget* w : {static_cast<QWidget*>(this), FViewport, FContent}) w->setAutoFillBackground(true);
  FPrev = new TSheetTabScrollButton(QString(QChar(0x2039)), this);
  FNext = new TSheetTabScrollButton(QString(QChar(0x203A)), this);
  FPrev->OnPress = [this] { StartRepeat(-kScrollStep); };
  FNext->OnPress = [this] { StartRepeat(kScrollStep); };
  FPrev->OnStop = FNext->OnStop = [this] { StopRepeat(); };
  FPageButton = new TSheetTab(this);
  FPageButton->hide();
  FPageButton->OnClick = [this](TSheetTab*) { PageForward(); };
  FNewButton = new TSheetTab(this);
  FNewButton->hide();
  FNewButton->OnClick = [this](TSheetTab*) {
    if (OnNewSheet) OnNewSheet(this);
  };
  for (QWidget* w : {FViewport, FContent, static_cast<QWidget*>(FPrev), static_cast<QWidget*>(FNext),
                     static_cast<QWidget*>(FPageButton), static_cast<QWidget*>(FNewButton)})
    w->installEventFilter(this);
  FRepeatTimer = new QTimer(this);
  FRepeatTimer->setInterval(kTabRepeatDelayMs);
  QObject::connect(FRepeatTimer, &QTimer::timeout, this, [this] { RepeatTick(); });
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(FTabBar));
  pal.setColor(QPalette::WindowText, ToQColor(FText));
  setPalette(pal);
  DressNewButton();
  resize(300, 26);
  FitToFont();
}

TCorvaniteSheetTabs::~TCorvaniteSheetTabs() { StopRepeat(); }

int32_t TCorvaniteSheetTabs::Dpi() const { return DpiOf(*this, FPpiOverride); }

int32_t TCorvaniteSheetTabs::Scaled(int32_t AValue) const { return ScaleAt(AValue, Dpi()); }

int32_t TCorvaniteSheetTabs::ViewportWidth() const noexcept { return std::max(0, FViewport->width()); }

int32_t TCorvaniteSheetTabs::MaxScroll() const noexcept {
  return TQtTabStripGeometry<int32_t>::MaxScroll(FContentWidth, ViewportWidth());
}

bool TCorvaniteSheetTabs::RightToLeftMode() const noexcept {
  if (layoutDirection() == Qt::RightToLeft) return true;
  const TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->ActiveSheet() : nullptr;
  return sheet != nullptr && sheet->RightToLeft;
}

int32_t TCorvaniteSheetTabs::TabWidth(const std::u16string& ACaption, bool AActive, bool ANew) const {
  return TQtTabStripGeometry<int32_t>::TabWidth(TextWidthOf(font(), QString::fromStdU16String(ACaption)), AActive,
                                                ANew);
}

void TCorvaniteSheetTabs::Link(TWorkbook* AWorkbook) {
  FWorkbook = AWorkbook;
  FScrollPos = 0;
  RebuildTabs();
}

void TCorvaniteSheetTabs::SetShowNewButton(bool AValue) {
  if (FShowNewButton == AValue) return;
  FShowNewButton = AValue;
  RebuildTabs();
}

void TCorvaniteSheetTabs::SetShowHiddenSheets(bool AValue) {
  if (FShowHiddenSheets == AValue) return;
  FShowHiddenSheets = AValue;
  RebuildTabs();
}

void TCorvaniteSheetTabs::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FTabBar = ATheme->GetTabBarBackground();
  FActive = ATheme->GetTabActive();
  FAccent = ATheme->GetTabAccent();
  FText = ATheme->GetTabText();
  FMuted = ATheme->GetTabTextMuted();
  FScrollEnabled = ATheme->GetTabScrollEnabled();
  FScrollDisabled = ATheme->GetTabScrollDisabled();
  for (QWidget* w : {static_cast<QWidget*>(this), FViewport, FContent}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(FTabBar));
    pal.setColor(QPalette::WindowText, ToQColor(FText));
    w->setPalette(pal);
  }
  FPrev->BarBg = FNext->BarBg = FTabBar;
  DressNewButton();
  RebuildTabs();
  UpdateScrollButtons(true);
  update();
}

void TCorvaniteSheetTabs::ApplyFont(const QFont* AFont) {
  if (AFont == nullptr) return;
  setFont(*AFont);  // the colour lives in the palette and stays
  FitToFont();
  LayoutChildren();
  RebuildTabs();
  UpdateScrollButtons(true);
}

int32_t TCorvaniteSheetTabs::PreferredHeight() const {
  const QFont& f = font();
  int32_t h = f.pixelSize() > 0 ? f.pixelSize() : MulDiv(std::max(1, f.pointSize()), Dpi(), 72);
  if (h < 8) h = 12;
  return std::max(22, h + h / 4 + 8);
}

void TCorvaniteSheetTabs::FitToFont() {
  if (!isHidden() || isWindow()) resize(width(), PreferredHeight());
}

void TCorvaniteSheetTabs::resizeEvent(QResizeEvent*) { LayoutChildren(); }

void TCorvaniteSheetTabs::LayoutChildren() {
  const int32_t dpi = Dpi();
  const int32_t pt = std::max(8, font().pointSize());
  const int32_t bw = std::max(ScaleAt(14, dpi), MulDiv(pt, dpi, 72) + ScaleAt(4, dpi));
  const int32_t h = height();
  FPrev->setFont(font());
  FNext->setFont(font());
  FPrev->setGeometry(0, 0, bw, h);
  FNext->setGeometry(bw, 0, bw, h);
  int32_t right = width();
  if (FNewShown) {
    right -= FNewButton->width();
    FNewButton->setGeometry(right, 0, FNewButton->width(), h);
  }
  if (FPageShown) {
    right -= FPageButton->width();
    FPageButton->setGeometry(right, 0, FPageButton->width(), h);
  }
  const QRect old = FViewport->geometry();
  FViewport->setGeometry(2 * bw, 0, std::max(0, right - 2 * bw), h);
  if (FViewport->geometry() != old) ViewportResized();
}

void TCorvaniteSheetTabs::ViewportResized() {
  if (FRebuilding) return;
  if (RightToLeftMode()) {
    RebuildTabs();
    return;
  }
  FContent->resize(std::max(FContent->width(), ViewportWidth()), FViewport->height());
  FScrollPos = std::clamp(FScrollPos, 0, MaxScroll());
  FContent->move(-FScrollPos, 0);
  UpdateScrollButtons(false);
}

void TCorvaniteSheetTabs::DressTab(TSheetTab& ATab) const {
  ATab.setFont(font());
  ATab.ActiveBg = FActive;
  ATab.BarBg = FTabBar;
  ATab.Accent = FAccent;
  ATab.TextColor = FText;
  ATab.MutedColor = FMuted;
  ATab.DividerColor = FMuted;
  ATab.update();
}

void TCorvaniteSheetTabs::DressNewButton() {
  const bool show = !RightToLeftMode() && FShowNewButton;
  if (show) {
    FNewButton->TabCaption = u"+";
    FNewButton->IsNew = true;
    FNewButton->Active = FNewButton->Hidden = FNewButton->ShowDivider = false;
    DressTab(*FNewButton);
    FNewButton->resize(std::max(36, TextWidthOf(font(), QStringLiteral("+")) + 24), height());
  }
  if (FNewShown != show) {
    FNewShown = show;
    FNewButton->setVisible(show);
    LayoutChildren();
  }
}

void TCorvaniteSheetTabs::DressPageButton() {
  const bool show = !RightToLeftMode() && MaxScroll() > 0;
  if (show && !FPageShown) {
    FPageButton->TabCaption = u"...";
    FPageButton->IsNew = true;
    FPageButton->Active = FPageButton->Hidden = FPageButton->ShowDivider = false;
    DressTab(*FPageButton);
    FPageButton->TextColor = FMuted;
    FPageButton->resize(std::max(28, TextWidthOf(font(), QStringLiteral("...")) + 12), height());
  }
  if (FPageShown != show) {
    FPageShown = show;
    FPageButton->setVisible(show);
    LayoutChildren();
  }
}

void TCorvaniteSheetTabs::FreeTabs() {
  for (TSheetTab* tab : FTabs) {
    if (tab == FClickingTab) {
      // Its own click is still on the stack: hide it and free it once the event is done.
      tab->hide();
      tab->OnClick = nullptr;
      tab->OnDoubleClick = nullptr;
      tab->OnContextMenu = nullptr;
      tab->deleteLater();
    } else {
      delete tab;
    }
  }
  FTabs.clear();
}

TSheetTab* TCorvaniteSheetTabs::AddTab(const std::u16string& ACaption, int32_t AIndex, int32_t AX, int32_t AWidth,
                                        int32_t AHeight) {
  auto* tab = new TSheetTab(FContent);
  DressTab(*tab);
  tab->TabCaption = ACaption;
  tab->Tag = AIndex;
  tab->setGeometry(AX, 0, AWidth, AHeight);
  if (AIndex < 0) {
    tab->IsNew = true;
    tab->OnClick = [this](TSheetTab*) {
      if (OnNewSheet) OnNewSheet(this);
    };
  } else {
    tab->OnClick = [this](TSheetTab* ATab) { TabClick(ATab); };
    // The handlers open dialogs and may rebuild the strip: they run after the tab's event.
    tab->OnDoubleClick = [this](TSheetTab* ATab) {
      QTimer::singleShot(0, this, [this, index = ATab->Tag] {
        if (OnSheetTabDoubleClick) OnSheetTabDoubleClick(this, index);
      });
    };
    tab->OnContextMenu = [this](TSheetTab* ATab, const QPoint& AGlobal) {
      QTimer::singleShot(0, this, [this, index = ATab->Tag, AGlobal] {
        if (OnSheetTabMenu) OnSheetTabMenu(this, index, AGlobal);
      });
    };
  }
  tab->installEventFilter(this);
  tab->show();
  FTabs.push_back(tab);
  return tab;
}

void TCorvaniteSheetTabs::RebuildTabs() {
  if (FRebuilding || FContent == nullptr) return;
  FRebuilding = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FRebuilding};
  FreeTabs();
  DressNewButton();
  if (FWorkbook == nullptr) {
    FContentWidth = 0;
    FContent->setGeometry(0, 0, ViewportWidth(), std::max(20, FViewport->height()));
    ApplyScroll();
    DressPageButton();
    return;
  }
  const bool rtl = RightToLeftMode();
  const int32_t tabHeight = std::max(20, FViewport->height());
  struct TShown {
    int32_t Index;
    int32_t Width;
  };
  std::vector<TShown> shown;
  const int32_t count = FWorkbook->SheetCount();
  const int32_t activeIndex = FWorkbook->ActiveSheetIndex();
  for (int32_t i = 0; i < count; ++i) {
    const TWorksheet* sheet = FWorkbook->GetSheet(i);
    if (!sheet->IsVisible() && !FShowHiddenSheets) continue;
    shown.push_back({i, TabWidth(sheet->Name, i == activeIndex, false)});
  }
  const int32_t newWidth = TabWidth(u"+", false, true);
  FContentWidth = kTabStart;
  for (const TShown& s : shown) FContentWidth += s.Width + kTabGap;
  if (rtl && FShowNewButton) FContentWidth += newWidth + kTabGap;
  const int32_t panelWidth = std::max(FContentWidth, ViewportWidth());
  FContent->setGeometry(-FScrollPos, 0, panelWidth, tabHeight);
  TSheetTab* active = nullptr;
  int32_t x = rtl ? panelWidth - kTabStart : kTabStart;
  for (size_t k = 0; k < shown.size(); ++k) {
    const TShown& s = shown[k];
    const TWorksheet* sheet = FWorkbook->GetSheet(s.Index);
    if (rtl) x -= s.Width;
    TSheetTab* tab = AddTab(sheet->Name, s.Index, x, s.Width, tabHeight);
    x = rtl ? x - kTabGap : x + s.Width + kTabGap;
    tab->Active = s.Index == activeIndex;
    tab->Hidden = !sheet->IsVisible();
    TSheetTabColors colors;
    tab->HasTabColor = SheetTabColors(*FWorkbook, *sheet, tab->Active, colors);
    tab->TabFace = colors.Face;
    tab->TabUnderline = colors.Underline;
    tab->TabCaptionColor = colors.Caption;
    const bool nextIsActive = k + 1 < shown.size() && shown[k + 1].Index == activeIndex;
    tab->ShowDivider = !tab->Active && !nextIsActive;
    if (rtl) tab->setLayoutDirection(Qt::RightToLeft);
    if (tab->Active) active = tab;
  }
  if (rtl && FShowNewButton) {
    TSheetTab* plus = AddTab(u"+", -1, x - newWidth, newWidth, tabHeight);
    plus->setLayoutDirection(Qt::RightToLeft);
  }
  // The page button takes its room first, so the viewport has its final width.
  DressPageButton();
  if (active != nullptr)
    EnsureTabVisible(active->x(), active->width());
  else
    ApplyScroll();
}

void TCorvaniteSheetTabs::ApplyScroll() {
  FScrollPos = std::clamp(FScrollPos, 0, MaxScroll());
  FContent->move(-FScrollPos, 0);
  UpdateScrollButtons(true);
}

void TCorvaniteSheetTabs::ScrollBy(int32_t ADelta) {
  FScrollPos += ADelta;
  ApplyScroll();
}

void TCorvaniteSheetTabs::EnsureTabVisible(int32_t AX, int32_t AWidth) {
  FScrollPos = TQtTabStripGeometry<int32_t>::ScrollToShow(FScrollPos, AX, AWidth, ViewportWidth());
  ApplyScroll();
}

void TCorvaniteSheetTabs::UpdateScrollButtons(bool AWithPageButton) {
  FPrev->ArrowColor = FScrollPos <= 0 ? FScrollDisabled : FScrollEnabled;
  FNext->ArrowColor = FScrollPos < MaxScroll() ? FScrollEnabled : FScrollDisabled;
  FPrev->update();
  FNext->update();
  if (AWithPageButton && !FRebuilding) DressPageButton();
}

void TCorvaniteSheetTabs::TabClick(TSheetTab* ATab) {
  if (FWorkbook == nullptr || ATab->Tag < 0) return;
  const int32_t index = ATab->Tag;
  FWorkbook->SetActiveSheetIndex(index);
  FClickingTab = ATab;
  RebuildTabs();
  FClickingTab = nullptr;
  if (OnSheetTabClick) OnSheetTabClick(this, index);
  if (OnSheetChanged) OnSheetChanged(this);
}

void TCorvaniteSheetTabs::PageForward() {
  const int32_t maxScroll = MaxScroll();
  if (maxScroll <= 0) return;
  if (FScrollPos < maxScroll) {
    const int32_t vw = ViewportWidth();
    ScrollBy(vw > 0 ? std::max(Scaled(220), vw / 2) : Scaled(220));
  } else {
    FScrollPos = 0;
    ApplyScroll();
  }
}

void TCorvaniteSheetTabs::StartRepeat(int32_t AStep) {
  const int32_t maxScroll = MaxScroll();
  if (maxScroll <= 0) return;
  if ((AStep < 0 && FScrollPos < 1) || (AStep > 0 && FScrollPos >= maxScroll)) return;
  FRepeatStep = AStep;
  ScrollBy(AStep);
  const bool atEnd = AStep < 0 ? FScrollPos <= 0 : FScrollPos >= MaxScroll();
  if (atEnd) {
    StopRepeat();
    return;
  }
  FRepeatTimer->setInterval(kTabRepeatDelayMs);
  FRepeatTimer->start();
}

void TCorvaniteSheetTabs::RepeatTick() {
  const bool atEnd = FRepeatStep < 0 ? FScrollPos <= 0 : FScrollPos >= MaxScroll();
  if (FRepeatStep == 0 || atEnd) {
    StopRepeat();
    return;
  }
  FRepeatTimer->setInterval(kTabRepeatIntervalMs);
  ScrollBy(FRepeatStep);
}

void TCorvaniteSheetTabs::StopRepeat() {
  FRepeatStep = 0;
  if (FRepeatTimer != nullptr) FRepeatTimer->stop();
}

bool TCorvaniteSheetTabs::HandleWheel(QWheelEvent* AEvent) {
  if (MaxScroll() <= 0) {
    AEvent->ignore();
    return false;
  }
  ScrollBy(-(AEvent->angleDelta().y() / 4));
  AEvent->accept();
  return true;
}

void TCorvaniteSheetTabs::wheelEvent(QWheelEvent* AEvent) { HandleWheel(AEvent); }

bool TCorvaniteSheetTabs::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::Wheel) return HandleWheel(static_cast<QWheelEvent*>(AEvent));
  return QWidget::eventFilter(AWatched, AEvent);
}

// ---- TCorvaniteTabSplitter ----

TCorvaniteTabSplitter::TCorvaniteTabSplitter(QWidget* AParent) : QWidget(AParent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::SplitHCursor);
  resize(10, height());
}

TCorvaniteTabSplitter::~TCorvaniteTabSplitter() { ResumeParent(false); }

void TCorvaniteTabSplitter::ApplyTheme(uint32_t ABarColor, uint32_t AGripColor) {
  FBar = ABarColor;
  FGrip = AGripColor;
  update();
}

void TCorvaniteTabSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(FBar));
  const int32_t dpi = DpiOf(*this, FPpiOverride);
  const int32_t r = std::max(1, ScaleAt(2, dpi));
  const int32_t g = std::max(4, ScaleAt(5, dpi));
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(FGrip));
  const int32_t cx = width() / 2;
  for (int k = -1; k <= 1; ++k) {
    const int32_t cy = height() / 2 + k * g;
    p.drawEllipse(QRect(cx - r, cy - r, 2 * r + 1, 2 * r + 1));
  }
}

void TCorvaniteTabSplitter::mousePressEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (AEvent->button() != Qt::LeftButton || ResizeControl == nullptr) return;
  FPressed = true;
  FDownX = static_cast<int32_t>(AEvent->globalPosition().x());
  FDownWidth = ResizeControl->width();
  if (parentWidget() != nullptr && FSuspended == nullptr) {
    FSuspended = parentWidget();
    FSuspended->setUpdatesEnabled(false);
  }
}

void TCorvaniteTabSplitter::mouseMoveEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (!FPressed || ResizeControl == nullptr) return;
  const int32_t travel = static_cast<int32_t>(AEvent->globalPosition().x()) - FDownX;
  int32_t w = std::max(MinSize, FDownWidth + (ResizeFromRight ? -travel : travel));
  if (parentWidget() != nullptr) {
    const int32_t limit = std::max(MinSize, parentWidget()->width() - width() - 48);
    w = std::min(w, limit);
  }
  if (w != ResizeControl->width()) {
    ResizeControl->resize(w, ResizeControl->height());
    if (OnMoved) OnMoved(this);
  }
}

void TCorvaniteTabSplitter::mouseReleaseEvent(QMouseEvent* AEvent) {
  AEvent->accept();
  if (!FPressed) return;
  FPressed = false;
  ResumeParent(true);
  if (auto* tabs = dynamic_cast<TCorvaniteSheetTabs*>(ResizeControl)) tabs->UpdateScrollButtons(true);
}

void TCorvaniteTabSplitter::ResumeParent(bool ARedraw) {
  if (FSuspended == nullptr) return;
  FSuspended->setUpdatesEnabled(true);
  if (ARedraw) FSuspended->update();
  FSuspended = nullptr;
}

}  // namespace corvanite
