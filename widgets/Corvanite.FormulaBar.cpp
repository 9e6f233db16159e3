// Formula bar: the name box, loading and committing the active cell, and the
// bar's layout and rounded frames.
#include "Corvanite.FormulaBar.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.NameBox.h"
#include "Corvanite.Qt.RichEditLogic.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr uint32_t kDefaultBorder = 0xC0C0C0;
constexpr uint32_t kColorDefault = 0x20000000;  // the "default colour" value of a theme slot

}  // namespace

TCorvaniteFormulaBar::TCorvaniteFormulaBar(QWidget* AParent) : QWidget(AParent), FFont(QStringLiteral("Segoe UI"), 9) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  FBarFont = TCellFontInfo::Default();
  FBarFont.Name = u"Segoe UI";
  FBarFont.Size = 9;
  resize(width(), 28);
  FAddressEdit = new TCorvaniteInplaceRichEdit(this);
  FAddressEdit->setGeometry(2, 2, 72, 22);
  FAddressEdit->installEventFilter(this);
  FFormulaEdit = new TCorvaniteInplaceRichEdit(this);
  FFormulaEdit->setGeometry(82, 2, 400, 22);
  FFormulaEdit->installEventFilter(this);
  FFormulaEdit->OnCommit = [this](TCorvaniteInplaceRichEdit*) { CommitFormulaEdit(); };
  FFormulaEdit->OnCancel = [this](TCorvaniteInplaceRichEdit*) { FormulaCancel(); };
  FFormulaEdit->OnChanged = [this](TCorvaniteInplaceRichEdit*) { FormulaChanged(); };
  const TScopedValue<bool> guard(FUpdating, true);
  ConfigureEditor(FAddressEdit, true);
  ConfigureEditor(FFormulaEdit, false);
  FFormulaEdit->setFocusPolicy(Qt::ClickFocus);
}

TCorvaniteFormulaBar::~TCorvaniteFormulaBar() {
  // The editors go with the widget; their focus-out must not reach a half-destroyed bar.
  FAddressEdit->removeEventFilter(this);
  FFormulaEdit->removeEventFilter(this);
  FFormulaEdit->OnCommit = nullptr;
  FFormulaEdit->OnCancel = nullptr;
  FFormulaEdit->OnChanged = nullptr;
}

int32_t TCorvaniteFormulaBar::CurrentPixelsPerInch() const { return FPpiOverride > 0 ? FPpiOverride : logicalDpiX(); }

void TCorvaniteFormulaBar::SetPixelsPerInchOverride(int32_t AValue) {
  if (FPpiOverride == AValue) return;
  FPpiOverride = AValue;
  FitToFont();
}

int32_t TCorvaniteFormulaBar::Scaled(int32_t AValue) const {
  return MulDiv(AValue, std::max(96, CurrentPixelsPerInch()), 96);
}

int32_t TCorvaniteFormulaBar::FontHeightPx() const {
  if (FFont.pixelSize() > 0) return FFont.pixelSize();
  return MulDiv(std::max(1, FFont.pointSize()), std::max(96, CurrentPixelsPerInch()), 72);
}

void TCorvaniteFormulaBar::Link(TWorkbook* AWorkbook, TGridController* AController) {
  FWorkbook = AWorkbook;
  FController = AController;
  UpdateFromSelection();
}

bool TCorvaniteFormulaBar::CanEditActiveCell() const {
  if (FWorkbook == nullptr || FController == nullptr) return false;
  const int32_t col = FController->Selection().ActiveCol(), row = FController->Selection().ActiveRow();
  if (!FController->CanEditCell(col, row)) return false;
  return !OnCanEdit || OnCanEdit(const_cast<TCorvaniteFormulaBar*>(this), col, row);
}

void TCorvaniteFormulaBar::ConfigureEditor(TCorvaniteInplaceRichEdit* AEditor, bool AReadOnly) {
  AEditor->show();
  AEditor->SetReadOnly(AReadOnly);
  AEditor->setFocusPolicy(AReadOnly ? Qt::ClickFocus : Qt::StrongFocus);
  AEditor->SetWrap(false);
  AEditor->ApplyFormulaBarChrome(std::max(12, std::abs(FontHeightPx())));
  AEditor->SetAllowRichFormatting(!AReadOnly);
  const std::u16string text = AEditor->GetPlainText();
  AEditor->BeginEditPlain(text, FBarFont, TGridEditMode::emEdit, false);
}

std::u16string TCorvaniteFormulaBar::SelectionIndicatorText() const {
  if (FController == nullptr) return {};
  return corvanite::SelectionIndicatorText(FWorkbook, FController->ActiveSheet(), FController->Selection());
}

void TCorvaniteFormulaBar::UpdateFromSelection() {
  if (FWorkbook == nullptr || FController == nullptr || FFormulaEdit == nullptr) return;
  const TScopedValue<bool> guard(FUpdating, true);
  FEditStarted = false;
  FAddressEdit->SetPlainTextQuiet(SelectionIndicatorText());
  ConfigureEditor(FFormulaEdit, !CanEditActiveCell());
  const TWorksheet* sheet = FController->ActiveSheet();
  if (sheet == nullptr) {
    FFormulaEdit->SetPlainTextQuiet(u"");
    return;
  }
  TQtRichEditLogic::ShowCellInBar(*FFormulaEdit, *sheet, *FWorkbook, FController->Selection().ActiveCol(),
                                  FController->Selection().ActiveRow(), FBarFont);
  update();
}

void TCorvaniteFormulaBar::SyncPlainText(std::u16string_view AText) {
  if (FFormulaEdit->GetPlainText() == AText) return;
  const TScopedValue<bool> guard(FUpdating, true);
  FFormulaEdit->SetPlainTextQuiet(AText);
}

std::u16string TCorvaniteFormulaBar::GetPlainText() const { return FFormulaEdit->GetPlainText(); }
TRichTextRuns TCorvaniteFormulaBar::GetRuns() const { return FFormulaEdit->GetRuns(); }
bool TCorvaniteFormulaBar::HasRichFormatting() const { return FFormulaEdit->HasRichFormatting(); }
bool TCorvaniteFormulaBar::HasFormulaEditFocus() const { return FFormulaEdit->hasFocus(); }
bool TCorvaniteFormulaBar::HasEditFocus() const { return FFormulaEdit->hasFocus() || FAddressEdit->hasFocus(); }

void TCorvaniteFormulaBar::FormulaChanged() {
  if (FUpdating || FWorkbook == nullptr || FController == nullptr) return;
  EnsureEditStarted();
  if (OnTextChanged) OnTextChanged(this);
}

void TCorvaniteFormulaBar::EnsureEditStarted() {
  if (FEditStarted || !CanEditActiveCell()) return;
  const TWorksheet* sheet = FController->ActiveSheet();
  if (sheet == nullptr) return;
  FOldCell = sheet->GetCellAt(FController->Selection().ActiveCol(), FController->Selection().ActiveRow());
  FEditStarted = true;
}

void TCorvaniteFormulaBar::CommitFormulaEdit() {
  if (!FEditStarted || FWorkbook == nullptr || FController == nullptr || FCommitting) return;
  const TScopedValue<bool> guard(FCommitting, true);
  if (!CanEditActiveCell()) {
    FEditStarted = false;
    return;
  }
  const int32_t col = FController->Selection().ActiveCol(), row = FController->Selection().ActiveRow();
  const std::u16string text = FFormulaEdit->GetPlainText();
  // The controller's edit of the cell (the grid's preview of the bar holds one already) validates
  // and reads the text as a commit in the cell does, and writes one undoable edit.
  const bool started = !FController->IsEditing();
  if (started) FController->StartEdit(TGridEditMode::emEdit);
  if (!FController->IsEditing()) {
    FEditStarted = false;
    return;
  }
  if (OnValidate && !OnValidate(this, col, row, text)) {
    if (started) FController->CancelEdit();
    return;
  }
  FController->CommitEdit(text, FFormulaEdit->GetRuns(), FFormulaEdit->HasRichFormatting());
  FEditStarted = false;
  if (OnFormulaEdited) OnFormulaEdited(this);
}

void TCorvaniteFormulaBar::FormulaCancel() {
  FEditStarted = false;
  UpdateFromSelection();
  if (OnCancelled) OnCancelled(this);
}

void TCorvaniteFormulaBar::FormulaFocusIn() {
  update();
  if (!FUpdating && OnTextChanged) OnTextChanged(this);
}

void TCorvaniteFormulaBar::FormulaFocusOut() {
  CommitFormulaEdit();
  if (OnCancelled) OnCancelled(this);
  update();
}

bool TCorvaniteFormulaBar::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const QEvent::Type type = AEvent->type();
  if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
    if (AWatched == FFormulaEdit) {
      // The editor's own handling (caret) runs first.
      const bool handled = QWidget::eventFilter(AWatched, AEvent);
      if (type == QEvent::FocusIn)
        FormulaFocusIn();
      else
        FormulaFocusOut();
      return handled;
    }
    if (AWatched == FAddressEdit) update();
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

void TCorvaniteFormulaBar::ApplyEditFont(const TCellFontInfo& AFont) {
  if (FFormulaEdit == nullptr || FUpdating) return;
  EnsureEditStarted();
  TQtRichEditLogic::ApplyToSelectionOrAll(FFormulaEdit->Document(), [&] { FFormulaEdit->ApplyFont(AFont, 63); });
}

void TCorvaniteFormulaBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FColor = ATheme->GetFormulaBarBackground();
  FTextColor = ATheme->GetFormulaBarText();
  FBorderColor = ATheme->GetMiniBarBorder() == kColorDefault ? kDefaultBorder : ATheme->GetMiniBarBorder();
  FEditColor = ATheme->GetFormulaBarEditBackground();
  for (TCorvaniteInplaceRichEdit* editor : {FAddressEdit, FFormulaEdit}) {
    editor->ApplyTheme(ATheme);
    editor->SetBackgroundColor(FEditColor);
  }
  update();
}

void TCorvaniteFormulaBar::ApplyFont(const QFont& AFont) {
  FFont = AFont;
  TCellFontInfo cell = TCellFontInfo::Default();
  cell.Name = u"Segoe UI";
  cell.Size = 9;
  if (!AFont.family().isEmpty()) cell.Name = vclcanvas::FromQString(AFont.family());
  if (AFont.pixelSize() > 0)
    cell.Size = std::max(1.0f, static_cast<float>(AFont.pixelSize()) * 72.0f /
                                   static_cast<float>(std::max(96, CurrentPixelsPerInch())));
  else if (AFont.pointSize() > 0)
    cell.Size = static_cast<float>(AFont.pointSize());
  cell.Bold = AFont.bold();
  cell.Italic = AFont.italic();
  cell.Underline = AFont.underline() ? usSingle : usNone;
  cell.Color = TColorRef::FromARGB(vclcanvas::ToQColor(FTextColor).rgb() | 0xFF000000u);
  FBarFont = cell;
  {
    const TScopedValue<bool> guard(FUpdating, true);
    const std::u16string address = FAddressEdit->GetPlainText();
    const std::u16string formula = FFormulaEdit->GetPlainText();
    ConfigureEditor(FAddressEdit, true);
    ConfigureEditor(FFormulaEdit, FWorkbook != nullptr && !CanEditActiveCell());
    FAddressEdit->SetPlainTextQuiet(address);
    FFormulaEdit->SetPlainTextQuiet(formula);
  }
  FitToFont();
  update();
}

int32_t TCorvaniteFormulaBar::FormulaBarGridGap() const { return std::max(1, Scaled(1)); }

namespace {

struct TBarMetrics {
  int32_t NameBoxWidth, Gap, EdgePad, FrameInset, TextPad, GridGap, Radius;
};

}  // namespace

int32_t TCorvaniteFormulaBar::PreferredHeight() const {
  const int32_t edgePad = std::max(2, Scaled(2));
  const int32_t inset = std::max(3, Scaled(3));
  const int32_t textPad = std::max(2, Scaled(2));
  const int32_t glyph = FFormulaEdit != nullptr ? FFormulaEdit->SelectionGlyphHeight() : std::max(12, std::abs(FontHeightPx()));
  return edgePad + glyph + 2 * textPad + 2 * inset + FormulaBarGridGap();
}

void TCorvaniteFormulaBar::FitToFont() {
  if (!isHidden()) {
    int32_t h = PreferredHeight();
    if (FTargetHeight > 0 && FTargetHeight > h) h = FTargetHeight;
    resize(width(), h);
  }
  RefreshLayout();
}

void TCorvaniteFormulaBar::RefreshLayout() { LayoutEditors(); }

void TCorvaniteFormulaBar::SetTargetHeight(int32_t AValue) {
  const int32_t v = std::max(0, AValue);
  if (v == FTargetHeight) return;
  FTargetHeight = v;
  FitToFont();
}

void TCorvaniteFormulaBar::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  LayoutEditors();
}

void TCorvaniteFormulaBar::LayoutEditors() {
  const TBarMetrics m{Scaled(110),         std::max(6, Scaled(6)), std::max(2, Scaled(2)), std::max(3, Scaled(3)),
                      std::max(2, Scaled(2)), FormulaBarGridGap(),   std::max(4, Scaled(4))};
  const int32_t glyph = FFormulaEdit != nullptr ? FFormulaEdit->SelectionGlyphHeight() : std::max(12, std::abs(FontHeightPx()));
  const int32_t frameH = glyph + 2 * m.TextPad + 2 * m.FrameInset;
  const int32_t top = m.EdgePad;
  const int32_t h = std::max(frameH, height() - m.EdgePad - m.GridGap);
  const int32_t w = width();
  if (layoutDirection() == Qt::RightToLeft) {
    FAddressFrame = QRect(w - m.NameBoxWidth - m.EdgePad, top, m.NameBoxWidth, h);
    const int32_t right = std::max(m.EdgePad + 1, w - m.NameBoxWidth - m.Gap - m.EdgePad);
    FFormulaFrame = QRect(m.EdgePad, top, right - m.EdgePad, h);
  } else {
    FAddressFrame = QRect(m.EdgePad, top, m.NameBoxWidth, h);
    const int32_t left = m.EdgePad + m.NameBoxWidth + m.Gap;
    const int32_t right = std::max(m.EdgePad + 1, w - m.EdgePad);
    FFormulaFrame = QRect(left, top, std::max(0, right - left), h);
  }
  const auto place = [&](TCorvaniteInplaceRichEdit* AEditor, const QRect& AFrame) {
    const QRect inner = AFrame.adjusted(m.FrameInset, m.FrameInset, -m.FrameInset, -m.FrameInset);
    AEditor->setGeometry(inner.left(), inner.top(), std::max(8, inner.width()), std::max(8, inner.height()));
    AEditor->ReflowAfterHostResize();
  };
  place(FAddressEdit, FAddressFrame);
  place(FFormulaEdit, FFormulaFrame);
  update();
}

void TCorvaniteFormulaBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), vclcanvas::ToQColor(FColor));
  PaintEditFrame(painter, FAddressFrame, FAddressEdit->hasFocus());
  PaintEditFrame(painter, FFormulaFrame, FFormulaEdit->hasFocus());
}

void TCorvaniteFormulaBar::PaintEditFrame(QPainter& APainter, const QRect& AFrame, bool AFocused) {
  if (AFrame.width() < 4 || AFrame.height() < 4) return;
  const qreal pen = AFocused ? 2.0 : 1.0;
  const QRectF r = QRectF(AFrame).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
  const int32_t cornerRadius = std::max(4, Scaled(4));
  qreal radius = std::max<qreal>(1.0, std::min(cornerRadius, std::max(2, AFrame.height() / 4)) - pen / 2);
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  APainter.save();
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPen outline(vclcanvas::ToQColor(FBorderColor), pen);
  outline.setJoinStyle(Qt::RoundJoin);
  APainter.setPen(outline);
  APainter.setBrush(vclcanvas::ToQColor(FEditColor));
  if (radius * 2 < 1)
    APainter.drawRect(r);
  else
    APainter.drawRoundedRect(r, radius, radius);
  APainter.restore();
}

}  // namespace corvanite
