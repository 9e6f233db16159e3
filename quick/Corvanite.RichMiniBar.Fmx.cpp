#include "Corvanite.RichMiniBar.Fmx.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Fmx.ComboBox.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace {

constexpr std::array<uint32_t, 8> kTextColorCycle = {0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFF000000,
                                                     0xFFFFA500, 0xFF800080, 0xFFC41E3A, 0xFFD4AF37};
constexpr std::array<uint32_t, 5> kFillColorCycle = {0xFFFFFF00, 0xFFFFFF99, 0xFF90EE90, 0xFFADD8E6, 0x00000000};

template <size_t N>
uint32_t NextInCycle(const std::array<uint32_t, N>& ACycle, uint32_t AColor) {
  const auto at = std::find(ACycle.begin(), ACycle.end(), AColor);
  if (at == ACycle.end()) return ACycle.front();
  return std::next(at) == ACycle.end() ? ACycle.front() : *std::next(at);
}

constexpr float kRowTwo = 6 + 26 + 8;

}  // namespace

TFmxCorvaniteRichMiniBar::TFmxCorvaniteRichMiniBar(QQuickItem* AParent) : QQuickItem(AParent) {
  setSize(QSizeF(268, kRowTwo + 22 + 8));
  setAcceptedMouseButtons(Qt::AllButtons);  // clicks on the bar stay on it
  setActiveFocusOnTab(false);
  BuildUI();
  setVisible(false);
}

void TFmxCorvaniteRichMiniBar::BuildUI() {
  FBg = new TFmxRectangle(this);
  FBg->setSize(size());
  FBg->SetFill(QColor::fromRgba(0xFFF0F0F0));
  FBg->SetStroke(QColor::fromRgba(0xFFA0A0A0));
  FBg->SetRadii(4, 4);
  FBg->SetHitTest(false);
  const auto place = [](QQuickItem* AItem, qreal AX, qreal AY, qreal AW, qreal AH) {
    AItem->setPosition(QPointF(AX, AY));
    AItem->setSize(QSizeF(AW, AH));
  };
  FFontCombo = new TFmxComboBox(this);
  place(FFontCombo, 6, 6, 140, 26);
  FFontCombo->SetItems({QStringLiteral("Calibri"), QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                        QStringLiteral("Perpetua"), QStringLiteral("Georgia"), QStringLiteral("Cambria")});
  FFontCombo->OnChange = [this] { FontChange(); };
  FSizeCombo = new TFmxComboBox(this);
  place(FSizeCombo, 150, 6, 60, 26);
  FSizeCombo->SetItems({QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                        QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("36"),
                        QStringLiteral("72")});
  FSizeCombo->OnChange = [this] { SizeChange(); };
  const auto button = [&](const char* AText, qreal AX, qreal AW, void (TFmxCorvaniteRichMiniBar::*AOn)()) {
    auto* b = new TFmxButton(this);
    place(b, AX, kRowTwo, AW, 22);
    b->SetText(QString::fromUtf8(AText));
    b->OnClick = [this, AOn] { (this->*AOn)(); };
    return b;
  };
  FBoldBtn = button("B", 6, 26, &TFmxCorvaniteRichMiniBar::BoldClick);
  FItalicBtn = button("I", 34, 26, &TFmxCorvaniteRichMiniBar::ItalicClick);
  FUnderlineBtn = button("U", 62, 26, &TFmxCorvaniteRichMiniBar::UnderlineClick);
  FColorBtn = button("A", 92, 32, &TFmxCorvaniteRichMiniBar::ColorClick);
  FGrowBtn = button("A^", 128, 32, &TFmxCorvaniteRichMiniBar::GrowClick);
  FShrinkBtn = button("Av", 162, 32, &TFmxCorvaniteRichMiniBar::ShrinkClick);
  FFillBtn = button("ab", 198, 36, &TFmxCorvaniteRichMiniBar::FillClick);
  const auto strip = [&](qreal AX, qreal AW, uint32_t AColor) {
    auto* r = new TFmxRectangle(this);
    place(r, AX, kRowTwo + 18, AW, 4);
    r->SetFill(QColor::fromRgba(AColor));
    r->SetStroke(Qt::transparent);
    r->SetHitTest(false);
    return r;
  };
  FColorBar = strip(96, 24, 0xFFFF0000);
  FFillBar = strip(202, 28, FFillColor);
}

void TFmxCorvaniteRichMiniBar::ShowAbove(const QRectF& AEditorRect) {
  qreal y = AEditorRect.top() - height() - 4;
  if (y < 0) y = AEditorRect.bottom() + 4;
  setPosition(QPointF(AEditorRect.left(), y));
  setVisible(true);
  setZ(2000);
  SyncFromEditor();
}

void TFmxCorvaniteRichMiniBar::SyncFromEditor() {
  if (FEditor == nullptr || !FEditor->isVisible()) return;
  const TScopedValue<bool> guard(FUpdating, true);
  const TCellFontInfo font = FEditor->FontAtCaret();
  const QString name = QString::fromStdU16String(font.Name);
  int at = FFontCombo->IndexOf(name);
  if (at < 0) {
    FFontCombo->AddItem(name);
    at = static_cast<int>(FFontCombo->Items().size()) - 1;
  }
  FFontCombo->SetItemIndex(at);
  const int size = FSizeCombo->IndexOf(QString::number(static_cast<int>(std::lround(font.Size))));
  if (size >= 0) FSizeCombo->SetItemIndex(size);
  FStripIsThemeColor = font.Color.IsThemeColor();
  FColorBar->SetFill(QColor::fromRgba(font.Color.ARGB | 0xFF000000u));
  FFillBar->SetFill(QColor::fromRgba(FFillColor));
}

void TFmxCorvaniteRichMiniBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FBg->SetFill(QColor::fromRgba(ColorRefToARGB(ATheme->GetMiniBarBackground(), 255)));
  FBg->SetStroke(QColor::fromRgba(ColorRefToARGB(ATheme->GetMiniBarBorder(), 255)));
  update();
}

uint32_t TFmxCorvaniteRichMiniBar::TextColorStrip() const { return FColorBar->Fill().rgba(); }
uint32_t TFmxCorvaniteRichMiniBar::FillColorStrip() const { return FFillBar->Fill().rgba(); }

void TFmxCorvaniteRichMiniBar::ReturnFocus() {
  if (FEditor != nullptr && FEditor->isVisible()) FEditor->forceActiveFocus();
}

void TFmxCorvaniteRichMiniBar::FontChange() {
  if (FUpdating || FEditor == nullptr || FFontCombo->ItemIndex() < 0) return;
  TCellFontInfo font = FEditor->FontAtCaret();
  font.Name = FFontCombo->Selected().toStdU16String();
  FEditor->ApplyFont(font, 1);
  ReturnFocus();
}

void TFmxCorvaniteRichMiniBar::SizeChange() {
  if (FUpdating || FEditor == nullptr || FSizeCombo->ItemIndex() < 0) return;
  bool ok = false;
  const int size = FSizeCombo->Selected().toInt(&ok);
  if (!ok || size <= 0) return;
  TCellFontInfo font = FEditor->FontAtCaret();
  font.Size = static_cast<float>(size);
  FEditor->ApplyFont(font, 2);
  ReturnFocus();
}

void TFmxCorvaniteRichMiniBar::FormatThenSync(void (*AFormat)(TFmxCorvaniteInplaceRichEdit& AEditor)) {
  if (FEditor == nullptr) return;
  AFormat(*FEditor);
  SyncFromEditor();
  ReturnFocus();
}

void TFmxCorvaniteRichMiniBar::BoldClick() {
  FormatThenSync([](TFmxCorvaniteInplaceRichEdit& AEditor) { AEditor.ToggleBold(); });
}

void TFmxCorvaniteRichMiniBar::ItalicClick() {
  FormatThenSync([](TFmxCorvaniteInplaceRichEdit& AEditor) { AEditor.ToggleItalic(); });
}

void TFmxCorvaniteRichMiniBar::UnderlineClick() {
  FormatThenSync([](TFmxCorvaniteInplaceRichEdit& AEditor) { AEditor.ToggleUnderline(); });
}

void TFmxCorvaniteRichMiniBar::GrowClick() {
  FormatThenSync([](TFmxCorvaniteInplaceRichEdit& AEditor) { AEditor.GrowFont(1); });
}

void TFmxCorvaniteRichMiniBar::ShrinkClick() {
  FormatThenSync([](TFmxCorvaniteInplaceRichEdit& AEditor) { AEditor.GrowFont(-1); });
}

void TFmxCorvaniteRichMiniBar::ColorClick() {
  if (FEditor == nullptr) return;
  // A theme colour is never in the cycle: its next is the first.
  const uint32_t next =
      FStripIsThemeColor ? kTextColorCycle.front() : NextInCycle(kTextColorCycle, TextColorStrip() | 0xFF000000u);
  FStripIsThemeColor = false;
  TCellFontInfo font = FEditor->FontAtCaret();
  font.Color = TColorRef::FromARGB(next);
  FColorBar->SetFill(QColor::fromRgba(next));
  FEditor->ApplyFont(font, 16);
  ReturnFocus();
}

void TFmxCorvaniteRichMiniBar::FillClick() {
  if (FEditor == nullptr) return;
  FFillColor = NextInCycle(kFillColorCycle, FFillColor);
  FFillBar->SetFill(QColor::fromRgba(FFillColor));
  if (OnFillColor) OnFillColor(this);
  ReturnFocus();
}

}  // namespace corvanite
