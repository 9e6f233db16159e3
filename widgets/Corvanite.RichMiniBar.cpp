#include "Corvanite.RichMiniBar.h"

#include <QComboBox>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <iterator>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.Dialogs.h"
#include "Corvanite.RichText.Document.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

namespace {

using vclcanvas::FromQString;
using vclcanvas::ToQString;

constexpr int32_t kMaskName = 1, kMaskSize = 2, kMaskBold = 4, kMaskItalic = 8, kMaskColor = 0x10,
                  kMaskUnderline = 0x20;
constexpr const char* kSizes = "8,9,10,11,12,14,16,18,20,24,28,36,48,72";

void PaintStrip(QWidget* AStrip, uint32_t AColor) {
  QPalette palette = AStrip->palette();
  palette.setColor(QPalette::Window, vclcanvas::ToQColor(AColor));
  AStrip->setPalette(palette);
}

// A surface colour ($00BBGGRR) from a model colour's red, green and blue.
uint32_t SurfaceOfArgb(uint32_t AArgb) {
  return ((AArgb >> 16) & 0xFFu) | (AArgb & 0xFF00u) | ((AArgb & 0xFFu) << 16);
}

QToolButton* MakeButton(QWidget* AParent, const QString& AText, bool ACheckable) {
  auto* button = new QToolButton(AParent);
  button->setText(AText);
  button->setAutoRaise(true);
  button->setCheckable(ACheckable);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TCorvaniteRichMiniBar::TCorvaniteRichMiniBar(QWidget* AParent) : QWidget(AParent) {
  resize(268, 72);
  hide();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_OpaquePaintEvent);
  PickTextColor = CorvanitePickColor;
  PickFillColor = CorvanitePickColor;
  if (AParent != nullptr) EnsureUI();
}

TCorvaniteRichMiniBar::~TCorvaniteRichMiniBar() = default;

int32_t TCorvaniteRichMiniBar::CurrentPixelsPerInch() const {
  return FPpiOverride > 0 ? FPpiOverride : logicalDpiX();
}

void TCorvaniteRichMiniBar::SetPixelsPerInchOverride(int32_t AValue) {
  if (FPpiOverride == AValue) return;
  FPpiOverride = AValue;
  RefreshLayout();
}

int32_t TCorvaniteRichMiniBar::S(int32_t AValue) const {
  return MulDiv(AValue, std::max(96, CurrentPixelsPerInch()), 96);
}

void TCorvaniteRichMiniBar::LinkEditor(TCorvaniteInplaceRichEdit* AEditor) {
  FEditor = AEditor;
  // A press on the bar finds the editor holding the focus and leaves it there.
  setFocusProxy(AEditor);
}

void TCorvaniteRichMiniBar::EnsureUI() {
  if (FHost == nullptr) BuildUI();
}

void TCorvaniteRichMiniBar::BuildUI() {
  FHost = new QWidget(this);
  FHost->setAutoFillBackground(true);
  FHost->setFocusPolicy(Qt::NoFocus);
  PaintStrip(FHost, FBgColor);
  FFontCombo = new QComboBox(FHost);
  FFontCombo->setEditable(false);
  FFontCombo->setFocusPolicy(Qt::NoFocus);
  for (const char16_t* name : kFontNames) FFontCombo->addItem(QString::fromUtf16(name));
  QObject::connect(FFontCombo, &QComboBox::currentIndexChanged, this, [this](int) { FontChange(); });
  FSizeCombo = new QComboBox(FHost);
  FSizeCombo->setEditable(false);
  FSizeCombo->setFocusPolicy(Qt::NoFocus);
  FSizeCombo->addItems(QString::fromLatin1(kSizes).split(u','));
  QObject::connect(FSizeCombo, &QComboBox::currentIndexChanged, this, [this](int) { SizeChange(); });
  FBoldBtn = MakeButton(FHost, QStringLiteral("B"), true);
  FItalicBtn = MakeButton(FHost, QStringLiteral("I"), true);
  FUnderlineBtn = MakeButton(FHost, QStringLiteral("U"), true);
  FColorBtn = MakeButton(FHost, QStringLiteral("A"), false);
  FColorBar = new QWidget(FHost);
  FColorBar->setAutoFillBackground(true);
  PaintStrip(FColorBar, 0x0000FF);
  FGrowBtn = MakeButton(FHost, QStringLiteral("A^"), false);
  FShrinkBtn = MakeButton(FHost, QStringLiteral("Av"), false);
  FFillBtn = MakeButton(FHost, QStringLiteral("ab"), false);
  FFillBar = new QWidget(FHost);
  FFillBar->setAutoFillBackground(true);
  PaintStrip(FFillBar, FFillColor);
  QObject::connect(FBoldBtn, &QToolButton::clicked, this, [this] { BoldClick(); });
  QObject::connect(FItalicBtn, &QToolButton::clicked, this, [this] { ItalicClick(); });
  QObject::connect(FUnderlineBtn, &QToolButton::clicked, this, [this] { UnderlineClick(); });
  QObject::connect(FColorBtn, &QToolButton::clicked, this, [this] { ColorClick(); });
  QObject::connect(FGrowBtn, &QToolButton::clicked, this, [this] { GrowClick(); });
  QObject::connect(FShrinkBtn, &QToolButton::clicked, this, [this] { ShrinkClick(); });
  QObject::connect(FFillBtn, &QToolButton::clicked, this, [this] { FillClick(); });
  LayoutControls();
}

void TCorvaniteRichMiniBar::RefreshLayout() {
  if (FHost != nullptr) LayoutControls();
}

void TCorvaniteRichMiniBar::LayoutControls() {
  if (FHost == nullptr) return;
  const int32_t m = S(6), b = S(1), h = S(22);
  QFont font = this->font();
  font.setPixelSize(MulDiv(11, std::max(96, CurrentPixelsPerInch()), 96));
  for (QWidget* control : std::initializer_list<QWidget*>{FFontCombo, FSizeCombo, FBoldBtn, FItalicBtn, FUnderlineBtn,
                                                          FColorBtn, FGrowBtn, FShrinkBtn, FFillBtn})
    control->setFont(font);
  QFont bold = font, italic = font, underline = font;
  bold.setBold(true);
  italic.setItalic(true);
  underline.setUnderline(true);
  FBoldBtn->setFont(bold);
  FItalicBtn->setFont(italic);
  FUnderlineBtn->setFont(underline);
  FHost->setGeometry(b, b, std::max(4, width() - 2 * b), std::max(4, height() - 2 * b));
  FFontCombo->setGeometry(m, m, S(140), h);
  FSizeCombo->setGeometry(m + S(140) + S(4), m, S(56), h);
  const int32_t r = m + std::max(FFontCombo->height(), h) + S(8);
  FBoldBtn->setGeometry(m, r, S(26), h);
  FItalicBtn->setGeometry(m + S(28), r, S(26), h);
  FUnderlineBtn->setGeometry(m + S(56), r, S(26), h);
  FColorBtn->setGeometry(m + S(86), r, S(32), h);
  FColorBar->setGeometry(m + S(90), r + S(18), S(24), S(4));
  FGrowBtn->setGeometry(m + S(122), r, S(32), h);
  FShrinkBtn->setGeometry(m + S(156), r, S(32), h);
  FFillBtn->setGeometry(m + S(192), r, S(36), h);
  FFillBar->setGeometry(m + S(196), r + S(18), S(28), S(4));
  FColorBar->raise();
  FFillBar->raise();
  const QSize size(S(268), r + h + m + 2 * b);
  if (this->size() != size) resize(size);
  FHost->setGeometry(b, b, std::max(4, width() - 2 * b), std::max(4, height() - 2 * b));
}

void TCorvaniteRichMiniBar::ShowAbove(const QRect& AEditorClientRect) {
  if (parentWidget() == nullptr) return;
  EnsureUI();
  LayoutControls();
  int32_t top = AEditorClientRect.top() - height() - S(4);
  if (top < 0) top = AEditorClientRect.top() + AEditorClientRect.height() + S(4);
  move(AEditorClientRect.left(), top);
  PaintStrip(FHost, FBgColor);
  FHost->raise();
  show();
  raise();
  SyncFromEditor();
  update();
}

void TCorvaniteRichMiniBar::ShowInList(QComboBox* ACombo, const QString& AText) {
  int index = ACombo->findText(AText);
  if (index < 0) {
    ACombo->insertItem(0, AText);
    index = 0;
  }
  ACombo->setCurrentIndex(index);
}

void TCorvaniteRichMiniBar::SyncFromEditor() {
  if (FEditor == nullptr || !FEditor->isVisible()) return;
  EnsureUI();
  const TScopedValue<bool> guard(FUpdating, true);
  const TCellFontInfo font = FEditor->FontAtCaret();
  ShowInList(FFontCombo, font.Name.empty() ? QStringLiteral("Calibri") : ToQString(font.Name));
  ShowInList(FSizeCombo, QString::number(std::max(1, RoundToInt(font.Size))));
  FBoldBtn->setChecked(font.Bold);
  FItalicBtn->setChecked(font.Italic);
  FUnderlineBtn->setChecked(font.Underline != usNone);
  PaintStrip(FColorBar, SurfaceOfArgb(font.Color.ARGB));
  PaintStrip(FFillBar, FFillColor);
}

void TCorvaniteRichMiniBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FBgColor = ATheme->GetMiniBarBackground();
  FBorderColor = ATheme->GetMiniBarBorder();
  if (FHost != nullptr) PaintStrip(FHost, FBgColor);
  update();
}

void TCorvaniteRichMiniBar::FocusEditor() {
  if (FEditor != nullptr && FEditor->isVisible() && FEditor->isEnabled()) FEditor->setFocus(Qt::OtherFocusReason);
}

void TCorvaniteRichMiniBar::FontChange() {
  if (FUpdating || FEditor == nullptr) return;
  TCellFontInfo font = FEditor->FontAtCaret();
  font.Name = FromQString(FFontCombo->currentText());
  FEditor->ApplyFont(font, kMaskName);
  FocusEditor();
}

void TCorvaniteRichMiniBar::SizeChange() {
  if (FUpdating || FEditor == nullptr) return;
  bool ok = false;
  const int size = FSizeCombo->currentText().toInt(&ok);
  if (!ok || size <= 0) return;
  TCellFontInfo font = FEditor->FontAtCaret();
  font.Size = static_cast<float>(size);
  if (FEditor->Document().SelLength() == 0) FEditor->Document().SelectAll();
  FEditor->ApplyFont(font, kMaskSize);
  FocusEditor();
}

void TCorvaniteRichMiniBar::ApplyStyle(int32_t AMask, bool AOn) {
  if (FEditor == nullptr) return;
  TCellFontInfo font = FEditor->FontAtCaret();
  if (AMask == kMaskBold)
    font.Bold = AOn;
  else if (AMask == kMaskItalic)
    font.Italic = AOn;
  else
    font.Underline = AOn ? usSingle : usNone;
  FEditor->ApplyFont(font, AMask);
  SyncFromEditor();
  FocusEditor();
}

void TCorvaniteRichMiniBar::BoldClick() { ApplyStyle(kMaskBold, FBoldBtn->isChecked()); }

void TCorvaniteRichMiniBar::ItalicClick() { ApplyStyle(kMaskItalic, FItalicBtn->isChecked()); }

void TCorvaniteRichMiniBar::UnderlineClick() { ApplyStyle(kMaskUnderline, FUnderlineBtn->isChecked()); }

void TCorvaniteRichMiniBar::ColorClick() {
  if (FEditor == nullptr) return;
  const QColor strip = FColorBar->palette().color(QPalette::Window);
  uint32_t colour = static_cast<uint32_t>(strip.red()) | (static_cast<uint32_t>(strip.green()) << 8) |
                    (static_cast<uint32_t>(strip.blue()) << 16);
  if (PickTextColor && PickTextColor(colour)) {
    PaintStrip(FColorBar, colour);
    TCellFontInfo font = FEditor->FontAtCaret();
    font.Color = TColorRef::FromARGB(0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) |
                                     ((colour >> 16) & 0xFFu));
    FEditor->ApplyFont(font, kMaskColor);
  }
  FocusEditor();
}

void TCorvaniteRichMiniBar::GrowBy(float ADelta) {
  if (FEditor == nullptr) return;
  if (FEditor->Document().SelLength() == 0) FEditor->Document().SelectAll();
  FEditor->GrowFont(ADelta);
  SyncFromEditor();
  FocusEditor();
}

void TCorvaniteRichMiniBar::GrowClick() { GrowBy(1); }

void TCorvaniteRichMiniBar::ShrinkClick() { GrowBy(-1); }

void TCorvaniteRichMiniBar::FillClick() {
  if (FEditor == nullptr) return;
  uint32_t colour = FFillColor;
  if (PickFillColor && PickFillColor(colour)) {
    FFillColor = colour;
    PaintStrip(FFillBar, colour);
    FEditor->SetBackgroundColor(colour);
    if (OnFillColor) OnFillColor(this);
  }
  FocusEditor();
}

void TCorvaniteRichMiniBar::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  EnsureUI();
}

void TCorvaniteRichMiniBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  painter.fillRect(r, vclcanvas::ToQColor(FBgColor));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(vclcanvas::ToQColor(FBorderColor));
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  painter.setPen(vclcanvas::ToQColor(FBgColor));
  painter.drawRect(r.adjusted(1, 1, -2, -2));
}

}  // namespace corvanite
