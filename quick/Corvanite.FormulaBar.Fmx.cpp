#include "Corvanite.FormulaBar.Fmx.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.Qt.NameBox.h"
#include "Corvanite.Qt.RichEditLogic.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.UndoCommands.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Qt.Validation.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

constexpr float kBarMargin = 2;
constexpr float kNameBoxWidth = 110;
constexpr float kBarGap = 6;
constexpr float kBarPadding = 3;

// A plain filled rectangle behind the bar.
class TFmxBarBackground final : public QQuickPaintedItem {
 public:
  explicit TFmxBarBackground(QQuickItem* AParent, const uint32_t* AColor) : QQuickPaintedItem(AParent), FColor(AColor) {}
  void paint(QPainter* APainter) override { APainter->fillRect(boundingRect(), QColor::fromRgba(*FColor)); }

 private:
  const uint32_t* FColor;
};

float FrameCornerRadius(float AHeight) { return std::min(4.0f, std::max(2.0f, AHeight / 4)); }

}  // namespace

// ---- Frame ----

TFmxBarFrame::TFmxBarFrame(QQuickItem* AParent) : QQuickPaintedItem(AParent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::NoButton);
}

void TFmxBarFrame::SetColors(uint32_t AFill, uint32_t AStroke) {
  FFill = AFill;
  FStrokeColor = AStroke;
  update();
}

void TFmxBarFrame::SetStrokeThickness(float AValue) {
  if (FStroke == AValue) return;
  FStroke = AValue;
  update();
}

void TFmxBarFrame::SetRadius(float AValue) {
  FRadius = AValue;
  update();
}

void TFmxBarFrame::paint(QPainter* APainter) {
  APainter->setRenderHint(QPainter::Antialiasing, true);
  const QRectF box = boundingRect().adjusted(FStroke / 2, FStroke / 2, -FStroke / 2, -FStroke / 2);
  QPainterPath path;
  path.addRoundedRect(box, FRadius, FRadius);
  APainter->fillPath(path, QColor::fromRgba(FFill));
  APainter->strokePath(path, QPen(QColor::fromRgba(FStrokeColor), FStroke));
}

// ---- Bar ----

TFmxCorvaniteFormulaBar::TFmxCorvaniteFormulaBar(QQuickItem* AParent) : QQuickItem(AParent) {
  setHeight(28);
  FBarFont = TCellFontInfo::Default();
  FBarFont.Name = u"Segoe UI";
  FBarFont.Size = 9;
  FBarFont.Color = TColorRef::FromARGB(FBarText);
  FBarBg = new TFmxBarBackground(this, &FBarBackground);
  FBarBg->setAcceptedMouseButtons(Qt::NoButton);
  FBarBg->setZ(-10);
  FAddressFrame = new TFmxBarFrame(this);
  FFormulaFrame = new TFmxBarFrame(this);
  FAddressEdit = new TFmxCorvaniteInplaceRichEdit(this);
  FFormulaEdit = new TFmxCorvaniteInplaceRichEdit(this);
  FFormulaEdit->OnChanged = [this](TFmxCorvaniteInplaceRichEdit*) { FormulaChanged(); };
  FFormulaEdit->OnCancel = [this](TFmxCorvaniteInplaceRichEdit*) { FormulaCancel(); };
  FFormulaEdit->OnCommit = [this](TFmxCorvaniteInplaceRichEdit*) { CommitFormulaEdit(); };
  FFormulaEdit->OnEnter = [this](TFmxCorvaniteInplaceRichEdit*) { FormulaEnter(); };
  FFormulaEdit->OnExit = [this](TFmxCorvaniteInplaceRichEdit*) { FormulaExit(); };
  FAddressEdit->OnEnter = FAddressEdit->OnExit = [this](TFmxCorvaniteInplaceRichEdit*) { SyncFocusedBorder(); };
  {
    const TScopedValue<bool> guard(FUpdating, true);
    ConfigureEditor(FAddressEdit, true);
    ConfigureEditor(FFormulaEdit, false);
  }
  DoResize();
}

TFmxCorvaniteFormulaBar::~TFmxCorvaniteFormulaBar() {
  // The editors' focus-out must not reach a half-destroyed bar.
  for (TFmxCorvaniteInplaceRichEdit* editor : {FAddressEdit, FFormulaEdit}) {
    editor->OnChanged = editor->OnCancel = editor->OnCommit = editor->OnEnter = editor->OnExit = nullptr;
  }
}

void TFmxCorvaniteFormulaBar::ConfigureEditor(TFmxCorvaniteInplaceRichEdit* AEditor, bool AReadOnly) {
  if (AEditor == nullptr) return;
  AEditor->setVisible(true);
  AEditor->SetReadOnly(AReadOnly);
  AEditor->SetWrap(false);
  AEditor->ApplyFormulaBarChrome();
  AEditor->SetAllowRichFormatting(!AReadOnly);
  const std::u16string text = AEditor->GetPlainText();
  AEditor->LoadContent(TRichTextRuns{}, text, FBarFont);
  AEditor->Document().MoveEnd(false);
}

void TFmxCorvaniteFormulaBar::Link(TWorkbook* AWorkbook, TGridController* AController) {
  FWorkbook = AWorkbook;
  FController = AController;
  UpdateFromSelection();
}

void TFmxCorvaniteFormulaBar::SetReadOnly(bool AValue) {
  FReadOnly = AValue;
  UpdateFromSelection();
}

bool TFmxCorvaniteFormulaBar::CanEditActiveCell() const {
  if (FWorkbook == nullptr || FController == nullptr || FReadOnly) return false;
  const TGridSelection& sel = FController->Selection();
  return FController->CanEditCell(sel.ActiveCol(), sel.ActiveRow());
}

bool TFmxCorvaniteFormulaBar::AskBeforeEdit() {
  if (!OnBeforeEdit) return true;
  bool allow = true;
  const TGridSelection& sel = FController->Selection();
  OnBeforeEdit(this, sel.ActiveCol(), sel.ActiveRow(), allow);
  return allow;
}

// ---- Layout ----

void TFmxCorvaniteFormulaBar::geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) {
  QQuickItem::geometryChange(ANewGeometry, AOldGeometry);
  if (ANewGeometry.size() != AOldGeometry.size()) DoResize();
}

void TFmxCorvaniteFormulaBar::DoResize() {
  if (FAddressEdit == nullptr || FFormulaEdit == nullptr) return;
  const float w = static_cast<float>(width()), h = static_cast<float>(height());
  FBarBg->setSize(QSizeF(w, h));
  const float fh = std::max(FFormulaEdit->ChromeContentHeight() + 2 * kBarPadding, h - 2 - 1);
  const TWorksheet* sheet = FWorkbook != nullptr ? FWorkbook->ActiveSheet() : nullptr;
  const bool rtl = sheet != nullptr && sheet->RightToLeft;
  const float formulaW = std::max(100.0f, w - kNameBoxWidth - kBarGap - 2 * kBarMargin);
  if (!rtl) {
    SyncEditFrame(FAddressFrame, kBarMargin, kBarMargin, kNameBoxWidth, fh, FAddressEdit);
    SyncEditFrame(FFormulaFrame, kBarMargin + kNameBoxWidth + kBarGap, kBarMargin, formulaW, fh, FFormulaEdit);
  } else {
    SyncEditFrame(FAddressFrame, w - kNameBoxWidth - kBarMargin, kBarMargin, kNameBoxWidth, fh, FAddressEdit);
    SyncEditFrame(FFormulaFrame, kBarMargin, kBarMargin, formulaW, fh, FFormulaEdit);
  }
}

void TFmxCorvaniteFormulaBar::SyncEditFrame(TFmxBarFrame* AFrame, float AX, float AY, float AW, float AH,
                                            TFmxCorvaniteInplaceRichEdit* AEditor) {
  AFrame->setPosition(QPointF(AX, AY));
  AFrame->setSize(QSizeF(AW, AH));
  AFrame->SetRadius(FrameCornerRadius(AH));
  AFrame->setZ(0);
  AEditor->setPosition(QPointF(AX + kBarPadding, AY + kBarPadding));
  AEditor->setSize(QSizeF(std::max(8.0f, AW - 2 * kBarPadding), std::max(8.0f, AH - 2 * kBarPadding)));
  AEditor->setZ(1);
}

float TFmxCorvaniteFormulaBar::PreferredHeight() const {
  const float content = FFormulaEdit != nullptr ? FFormulaEdit->ChromeContentHeight() : 12;
  return content + 2 + 6 + 1;
}

void TFmxCorvaniteFormulaBar::FitToFont() {
  if (!isVisible()) return;
  float h = PreferredHeight();
  if (FTargetHeight > 0 && FTargetHeight > h) h = FTargetHeight;
  setHeight(h);
  DoResize();
}

void TFmxCorvaniteFormulaBar::SetTargetHeight(float AValue) {
  const float v = std::max(0.0f, AValue);
  if (std::fabs(FTargetHeight - v) < 0.5f) return;
  FTargetHeight = v;
  FitToFont();
}

void TFmxCorvaniteFormulaBar::ApplyFont(const TFmxFont* AFont) {
  if (AFont == nullptr) return;
  TCellFontInfo font = TCellFontInfo::Default();
  font.Name = u"Segoe UI";
  font.Size = 9;
  if (!AFont->Family.empty()) font.Name = AFont->Family;
  if (AFont->Size > 0) font.Size = AFont->Size;
  font.Bold = AFont->Weight >= TFmxFontWeight::Bold || (AFont->Styles & fsBold) != 0;
  font.Italic = AFont->Italic || (AFont->Styles & fsItalic) != 0;
  font.Underline = (AFont->Styles & fsUnderline) != 0 ? usSingle : usNone;
  font.Color = TColorRef::FromARGB(FBarText);
  FBarFont = font;
  {
    const TScopedValue<bool> guard(FUpdating, true);
    const std::u16string address = FAddressEdit->GetPlainText(), formula = FFormulaEdit->GetPlainText();
    ConfigureEditor(FAddressEdit, true);
    ConfigureEditor(FFormulaEdit, FFormulaEdit->ReadOnly());
    FAddressEdit->SetPlainTextQuiet(address);
    FFormulaEdit->SetPlainTextQuiet(formula);
  }
  FitToFont();
  update();
}

void TFmxCorvaniteFormulaBar::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FBarText = ColorRefToARGB(ATheme->GetFormulaBarText(), 255);
  FBarFont.Color = TColorRef::FromARGB(FBarText);
  FBarBackground = ColorRefToARGB(ATheme->GetFormulaBarBackground(), 255);
  const uint32_t edit = ColorRefToARGB(ATheme->GetFormulaBarEditBackground(), 255);
  const uint32_t border = ColorRefToARGB(ATheme->GetMiniBarBorder(), 255);
  for (TFmxBarFrame* frame : {FAddressFrame, FFormulaFrame}) {
    frame->SetRadius(FrameCornerRadius(static_cast<float>(frame->height())));
    frame->SetColors(edit, border);
  }
  for (TFmxCorvaniteInplaceRichEdit* editor : {FAddressEdit, FFormulaEdit}) {
    editor->ApplyTheme(ATheme);
    editor->SetBackgroundColor(edit);
  }
  SyncFocusedBorder();
  FBarBg->update();
}

void TFmxCorvaniteFormulaBar::SyncFocusedBorder() {
  FAddressFrame->SetRadius(FrameCornerRadius(static_cast<float>(FAddressFrame->height())));
  FFormulaFrame->SetRadius(FrameCornerRadius(static_cast<float>(FFormulaFrame->height())));
  FAddressFrame->SetStrokeThickness(FAddressEdit->hasActiveFocus() ? 2 : 1);
  FFormulaFrame->SetStrokeThickness(FFormulaEdit->hasActiveFocus() ? 2 : 1);
}

// ---- Showing the selection ----

void TFmxCorvaniteFormulaBar::UpdateFromSelection() {
  if (FWorkbook == nullptr || FController == nullptr || FFormulaEdit == nullptr) return;
  FEditStarted = false;
  FVetoed = false;
  const TScopedValue<bool> guard(FUpdating, true);
  const TGridSelection& sel = FController->Selection();
  TWorksheet* sheet = FController->ActiveSheet();
  FAddressEdit->SetPlainTextQuiet(SelectionIndicatorText(FWorkbook, sheet, sel));
  ConfigureEditor(FFormulaEdit, !CanEditActiveCell());
  if (sheet == nullptr) {
    FFormulaEdit->SetPlainTextQuiet(u"");
    DoResize();
    return;
  }
  TQtRichEditLogic::ShowCellInBar(*FFormulaEdit, *sheet, *FWorkbook, sel.ActiveCol(), sel.ActiveRow(), FBarFont);
  FShownText = FFormulaEdit->GetPlainText();
  FShownRuns = FFormulaEdit->GetRuns();
  DoResize();
}

void TFmxCorvaniteFormulaBar::SyncPlainText(std::u16string_view AText) {
  if (FFormulaEdit == nullptr || FFormulaEdit->GetPlainText() == AText) return;
  const TScopedValue<bool> guard(FUpdating, true);
  FFormulaEdit->SetPlainTextQuiet(AText);
}

std::u16string TFmxCorvaniteFormulaBar::GetPlainText() const {
  return FFormulaEdit != nullptr ? FFormulaEdit->GetPlainText() : std::u16string();
}

TRichTextRuns TFmxCorvaniteFormulaBar::GetRuns() const {
  return FFormulaEdit != nullptr ? FFormulaEdit->GetRuns() : TRichTextRuns{};
}

bool TFmxCorvaniteFormulaBar::HasRichFormatting() const {
  return FFormulaEdit != nullptr && FFormulaEdit->HasRichFormatting();
}

bool TFmxCorvaniteFormulaBar::HasFormulaEditFocus() const {
  return FFormulaEdit != nullptr && FFormulaEdit->hasActiveFocus();
}

bool TFmxCorvaniteFormulaBar::HasEditFocus() const {
  return HasFormulaEditFocus() || (FAddressEdit != nullptr && FAddressEdit->hasActiveFocus());
}

// ---- Editing in the bar ----

void TFmxCorvaniteFormulaBar::EnsureEditStarted() {
  if (FEditStarted || FVetoed || FWorkbook == nullptr || FController == nullptr || !CanEditActiveCell()) return;
  if (!AskBeforeEdit()) {
    // A vetoed edit never starts: the cell's text comes back and the box locks.
    FVetoed = true;
    const TScopedValue<bool> guard(FUpdating, true);
    UpdateFromSelection();
    FVetoed = true;
    FFormulaEdit->SetReadOnly(true);
    return;
  }
  const TGridSelection& sel = FController->Selection();
  FOldCell = FController->ActiveSheet()->GetCellAt(sel.ActiveCol(), sel.ActiveRow());
  FEditStarted = true;
}

void TFmxCorvaniteFormulaBar::FormulaChanged() {
  if (FUpdating || FWorkbook == nullptr || FController == nullptr) return;
  // A caret or selection move alone begins no edit.
  if (FEditStarted || FFormulaEdit->GetPlainText() != FShownText || FFormulaEdit->GetRuns() != FShownRuns)
    EnsureEditStarted();
  if (OnTextChanged) OnTextChanged(this);
}

void TFmxCorvaniteFormulaBar::FormulaEnter() {
  SyncFocusedBorder();
  if (!FUpdating && OnTextChanged) OnTextChanged(this);
}

void TFmxCorvaniteFormulaBar::FormulaCancel() {
  FEditStarted = false;
  UpdateFromSelection();
  if (OnCancelled) OnCancelled(this);
}

void TFmxCorvaniteFormulaBar::FormulaExit() {
  CommitFormulaEdit();
  if (OnCancelled) OnCancelled(this);
  SyncFocusedBorder();
}

void TFmxCorvaniteFormulaBar::CommitFormulaEdit() {
  if (!FEditStarted || FWorkbook == nullptr || FController == nullptr || FCommitting) return;
  const TScopedValue<bool> guard(FCommitting, true);
  if (!CanEditActiveCell()) {
    FEditStarted = false;
    return;
  }
  TWorksheet* sheet = FController->ActiveSheet();
  const TGridSelection& sel = FController->Selection();
  const int32_t col = sel.ActiveCol(), row = sel.ActiveRow();
  const std::u16string text = FFormulaEdit->GetPlainText();
  // A refused value stays in the bar, the edit still open.
  if (!QtValidateEntry(this, OnDataValidation, FWorkbook, sheet, col, row, text, TMsgDlgBtn::mbYes)) return;
  TCell cell = FOldCell;
  double number = 0;
  if (!text.empty() && text.front() == u'=') {
    cell.Value = TCellValue::FromFormula(text);
    cell.RichText.clear();
  } else if (TryTextToNumber(text, number)) {
    cell.Value = TCellValue::FromNumber(number);
    cell.RichText.clear();
  } else {
    cell.Value = TCellValue::FromText(text);
    cell.RichText = FFormulaEdit->HasRichFormatting() ? FFormulaEdit->GetRuns() : TRichTextRuns{};
  }
  cell.ClearCachedResult();
  FWorkbook->UndoManager().ExecuteCommand(std::make_shared<TCellEditCommand>(
      FWorkbook, FWorkbook->IndexOfSheet(sheet), TCellAddress{col, row}, FOldCell, cell));
  FEditStarted = false;
  if (OnFormulaEdited) OnFormulaEdited(this);
}

void TFmxCorvaniteFormulaBar::ApplyEditFont(const TCellFontInfo& AFont) {
  if (FFormulaEdit == nullptr || FUpdating) return;
  EnsureEditStarted();
  TQtRichEditLogic::ApplyToSelectionOrAll(FFormulaEdit->Document(), [&] { FFormulaEdit->ApplyFont(AFont, 63); });
}

}  // namespace corvanite
