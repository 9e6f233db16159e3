#include "Corvanite.InplaceRichEdit.Fmx.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FmxCanvas.h"
#include "Corvanite.FontService.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.Qt.Glyphs.h"
#include "Corvanite.Qt.RichEditLogic.h"
#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace {

constexpr char16_t kEditorFallbackFont[] = u"Segoe UI";

// Text that reads as a number: "." as decimal with "," grouping the whole
// part, or the locale's separators.
bool EditTextReadsAsNumber(std::u16string_view AText) {
  const std::u16string_view text = TrimView(AText);
  if (text.empty() || text.front() == u'=') return false;
  double value = 0;
  if (TryTextToNumber(text, value)) return true;
  const size_t dot = text.find(u'.');
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u',' && (dot == std::u16string_view::npos || i < dot) && i > 0 && IsAsciiDigit(text[i - 1]) &&
        i + 1 < text.size() && IsAsciiDigit(text[i + 1]))
      continue;
    plain += text[i];
  }
  return TryTextToNumber(plain, u'.', value);
}

bool IsTypedChar(char16_t AChar) noexcept { return AChar >= 32 && AChar != 127; }

// A run colour as the editor paints it: opaque, and the editor's text colour
// for near-white text (so it stays visible on the editor).
uint32_t RunPaintColor(const TColorRef& AColor, uint32_t AEditorText) {
  if (AColor.IsThemeColor()) return AEditorText;
  const uint32_t argb = AColor.ARGB | 0xFF000000u;
  const uint32_t sum = ((argb >> 16) & 0xFFu) + ((argb >> 8) & 0xFFu) + (argb & 0xFFu);
  return sum > 600 ? AEditorText : argb;
}

// The editor's glyph-run buffers (user-interface thread).
TQtGlyphBuffers& EditorGlyphBuffers() {
  static TQtGlyphBuffers buffers;
  return buffers;
}

bool HasStrongRightToLeft(std::u16string_view AText) {
  return ResolveReadingOrder(AText, roContext) == roRTL;
}

}  // namespace

TFmxCorvaniteInplaceRichEdit::TFmxCorvaniteInplaceRichEdit(QQuickItem* AParent)
    : QQuickPaintedItem(AParent),
      FDoc(std::make_unique<TRichTextDocument>()),
      FLayout(std::make_unique<TRichTextLayout>(FDoc.get())) {
  setFlag(ItemAcceptsInputMethod, true);
  setFlag(ItemIsFocusScope, false);
  setActiveFocusOnTab(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  FLayout->SetMeasure([this](std::u16string_view AText, std::u16string_view AName, float ASize, bool ABold,
                             bool AItalic) { return MeasureText(AText, AName, ASize, ABold, AItalic); });
  FLayout->SetLineHeightMeasure([this](std::u16string_view AName, float ASize, bool ABold, bool AItalic) {
    return MeasureLineHeight(AName, ASize, ABold, AItalic);
  });
  FCaretTimer = new QTimer(this);
  FCaretTimer->setInterval(500);
  QObject::connect(FCaretTimer, &QTimer::timeout, this, [this] { CaretTimerTick(); });
  setWidth(80);
  setHeight(20);
  setVisible(false);
}

TFmxCorvaniteInplaceRichEdit::~TFmxCorvaniteInplaceRichEdit() {
  OnExit = nullptr;
  FLayout.reset();
  FDoc.reset();
}

// ---- Fonts and measuring ----

float TFmxCorvaniteInplaceRichEdit::DeviceScale() const {
  const QQuickWindow* w = window();
  const double ratio = w != nullptr ? w->effectiveDevicePixelRatio() : 1.0;
  return ratio > 0.1 ? static_cast<float>(ratio) : 1.0f;
}

float TFmxCorvaniteInplaceRichEdit::ScaledFontSize(float APoints) const {
  // The bar's text takes its font's point size at 96 DIP to the inch, as the cells do at 100 %.
  if (FFormulaBarChrome) return ExcelPtToFmxFontSize(APoints, 1.0f, 1.0f);
  return ExcelPtToFmxFontSize(APoints, FRenderScale, 1.0f);
}

TCellFontInfo TFmxCorvaniteInplaceRichEdit::DisplayFont(const TCellFontInfo& AFont) const {
  TCellFontInfo font = AFont;
  const TCellFontInfo& base = FDoc->DefaultFont();
  if (FFormulaBarChrome) {
    font.Name = base.Name;
    font.Size = base.Size;
  }
  if (font.Name.empty()) font.Name = base.Name.empty() ? std::u16string(kEditorFallbackFont) : base.Name;
  if (font.Size <= 0) font.Size = base.Size > 0 ? base.Size : 9;
  return font;
}

TCellFontInfo TFmxCorvaniteInplaceRichEdit::MeasuringFont(std::u16string_view AName, float ASize, bool ABold,
                                                          bool AItalic) const {
  if (FFormulaBarChrome) return DisplayFont(FDoc->DefaultFont());
  TCellFontInfo asked;
  asked.Name.assign(AName);
  asked.Size = ASize;
  asked.Bold = ABold;
  asked.Italic = AItalic;
  return DisplayFont(asked);
}

TQtGlyphFont* TFmxCorvaniteInplaceRichEdit::GlyphsFor(const TCellFontInfo& AFont, float& AFmxSize,
                                                      float& AScale) const {
  TFmxFont fmx;
  ApplyFmxCellFont(&fmx, AFont.Name, ScaledFontSize(AFont.Size), AFont.Bold, AFont.Italic, 0);
  AFmxSize = fmx.Size;
  AScale = DeviceScale();
  // The font service serves regular and bold files: semibold and heavier draw bold.
  return QtGlyphFont(fmx.Family, RoundToInt(static_cast<double>(fmx.Size) * AScale),
                     fmx.Weight >= TFmxFontWeight::Semibold, AFont.Italic);
}

float TFmxCorvaniteInplaceRichEdit::MeasureText(std::u16string_view AText, std::u16string_view AName, float ASize,
                                                bool ABold, bool AItalic) const {
  float size = 0, s = 1;
  const TQtGlyphFont* glyphs = GlyphsFor(MeasuringFont(AName, ASize, ABold, AItalic), size, s);
  if (glyphs == nullptr || !glyphs->Valid) return size * static_cast<float>(AText.size()) * 0.5f;
  return static_cast<float>(QtGlyphTextWidth(*glyphs, AText)) / s;
}

float TFmxCorvaniteInplaceRichEdit::MeasureLineHeight(std::u16string_view AName, float ASize, bool ABold,
                                                      bool AItalic) const {
  float size = 0, s = 1;
  const TQtGlyphFont* glyphs = GlyphsFor(MeasuringFont(AName, ASize, ABold, AItalic), size, s);
  if (glyphs == nullptr || !glyphs->Valid || glyphs->Metrics.Height <= 0) return size * 1.35f;
  return static_cast<float>(glyphs->Metrics.Height) / s;
}

float TFmxCorvaniteInplaceRichEdit::MeasuredLineHeight() const {
  const TCellFontInfo& base = FDoc->DefaultFont();
  const float h = MeasureLineHeight(base.Name.empty() ? std::u16string_view(kEditorFallbackFont) : base.Name,
                                    base.Size > 0 ? base.Size : 9, base.Bold, base.Italic);
  return std::max(1.0f, h);
}

// ---- Content ----

void TFmxCorvaniteInplaceRichEdit::LoadDocument(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                                const TCellFontInfo& ADefaultFont) {
  TQtRichEditLogic::Load(*FDoc, ARuns, APlain, ADefaultFont);
}

void TFmxCorvaniteInplaceRichEdit::BeginEdit(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                             const TCellFontInfo& ADefaultFont, TGridEditMode AMode,
                                             bool ASelectAll) {
  FEditMode = AMode;
  FVAlign = vaTop;
  FLayout->ResetScroll();
  LoadDocument(ARuns, APlain, ADefaultFont);
  if (ASelectAll)
    FDoc->SelectAll();
  else if (AMode == TGridEditMode::emEdit)
    FDoc->MoveEnd(false);
  RebuildLayout();
  FCaretVisible = true;
  StartCaret();
  setVisible(true);
  setZ(1000);
  TakeFocus();
  update();
}

void TFmxCorvaniteInplaceRichEdit::BeginEditPlain(std::u16string_view AText, const TCellFontInfo& ADefaultFont,
                                                  TGridEditMode AMode, bool ASelectAll) {
  BeginEdit(TRichTextRuns{}, AText, ADefaultFont, AMode, ASelectAll);
}

void TFmxCorvaniteInplaceRichEdit::LoadContent(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                               const TCellFontInfo& ADefaultFont) {
  FEditMode = TGridEditMode::emEdit;
  FLayout->ResetScroll();
  LoadDocument(ARuns, APlain, ADefaultFont);
  FDoc->MoveHome(false);
  RebuildLayout();
  FCaretVisible = true;
  update();
}

void TFmxCorvaniteInplaceRichEdit::SetPlainTextQuiet(std::u16string_view AText) {
  if (FDoc->GetPlainText() == AText) return;
  const TScopedValue<bool> quiet(FSuppressChanged, true);
  FDoc->BeginSilentUpdate();
  struct TEnd {
    TRichTextDocument* Doc;
    ~TEnd() { Doc->EndSilentUpdate(); }
  } end{FDoc.get()};
  FDoc->SetPlainText(AText);
  RebuildLayout();
  update();
}

void TFmxCorvaniteInplaceRichEdit::ReplaceTextAt(int32_t AStart, int32_t ALen, std::u16string_view AText) {
  FDoc->ReplaceRange(AStart, ALen, AText);
  NotifyChanged();
}

bool TFmxCorvaniteInplaceRichEdit::IsFormulaEdit() const { return TQtRichEditLogic::IsFormula(*FDoc); }

// ---- Formatting ----

void TFmxCorvaniteInplaceRichEdit::ApplyFont(const TCellFontInfo& AFont, int32_t AMask) {
  FDoc->ApplyFont(AFont, AMask);
  NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::GrowFont(float ADelta) {
  FDoc->GrowFont(ADelta);
  NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::ToggleBold() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskBold), RichFontMaskBold);
}

void TFmxCorvaniteInplaceRichEdit::ToggleItalic() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskItalic), RichFontMaskItalic);
}

void TFmxCorvaniteInplaceRichEdit::ToggleUnderline() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskUnderline), RichFontMaskUnderline);
}

// ---- Layout and geometry ----

void TFmxCorvaniteInplaceRichEdit::SetWrap(bool AWrap) {
  FWrap = AWrap;
  RebuildLayout();
  update();
}

void TFmxCorvaniteInplaceRichEdit::SetRenderScale(float AScale) {
  if (FFormulaBarChrome) {
    ApplyFormulaBarChrome();
    return;
  }
  const float s = AScale <= 0 ? 1.0f : AScale;
  if (std::fabs(s - FRenderScale) < 0.0001f) return;
  FRenderScale = s;
  RebuildLayout();
  update();
}

void TFmxCorvaniteInplaceRichEdit::SetAlignment(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont) {
  FHAlign = AAlign.Horizontal;
  FVAlign = AAlign.Vertical;
  FReadingOrder = AAlign.ReadingOrder;
  FWrap = AAlign.WrapText;
  UpdatePads(AAlign, AFont);
  RebuildLayout();
  update();
}

void TFmxCorvaniteInplaceRichEdit::UpdatePads(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont) {
  const float s = std::max(0.1f, FRenderScale);
  const auto cm = [s](double ACm) { return static_cast<float>(ACm * s * 96.0 / 2.54); };
  FPadL = FPadR = 3 * s;
  FPadT = FPadB = s;
  if (AAlign.PaddingLeftCm > 0) FPadL += cm(AAlign.PaddingLeftCm);
  if (AAlign.PaddingRightCm > 0) FPadR += cm(AAlign.PaddingRightCm);
  const THorizontalAlignment effective = EffectiveHAlign();
  const auto digit = [&] {
    return std::max(1.0f, MeasureText(u"0", AFont.Name, AFont.Size, AFont.Bold, AFont.Italic));
  };
  if (AAlign.MarginLeftCm > 0)
    FPadL = cm(AAlign.MarginLeftCm);
  else if (AAlign.Indent >= 1 && effective != haRight && effective != haCenter)
    FPadL = 3 * s + static_cast<float>(AAlign.Indent) * digit();
  if (AAlign.MarginRightCm > 0)
    FPadR = cm(AAlign.MarginRightCm);
  else if (AAlign.Indent >= 1 && effective == haRight)
    FPadR = 3 * s + static_cast<float>(AAlign.Indent) * digit();
}

THorizontalAlignment TFmxCorvaniteInplaceRichEdit::EffectiveHAlign() const {
  return TQtRichEditLogic::EffectiveHAlign(FHAlign, FEditMode, *FDoc, FReadingOrder, EditTextReadsAsNumber);
}

void TFmxCorvaniteInplaceRichEdit::RebuildLayout() {
  const float w = static_cast<float>(width()), h = static_cast<float>(height());
  const float viewW = std::max(4.0f, w - FPadL - FPadR);
  FLayout->SetWrap(FWrap, viewW);
  FLayout->SetRTL(TQtRichEditLogic::LayoutRightToLeft(*FDoc, FFormulaBarChrome, FReadingOrder));
  FLayout->Rebuild();
  ++FRebuilds;
  FLayout->EnsureCaretVisible(viewW, std::max(4.0f, h - FPadT - FPadB));
}

void TFmxCorvaniteInplaceRichEdit::NotifyChanged() {
  RebuildLayout();
  update();
  if (!FSuppressChanged && OnChanged) OnChanged(this);
}

float TFmxCorvaniteInplaceRichEdit::ContentWidth() {
  const TCellFontInfo& base = FDoc->DefaultFont();
  const std::u16string baseName = base.Name.empty() ? std::u16string(u"Calibri") : base.Name;
  const float baseSize = base.Size > 0 ? base.Size : 11;
  float total = 0;
  const TRichTextRuns& runs = FDoc->Runs();
  if (runs.empty()) {
    total = MeasureText(FDoc->GetPlainText(), baseName, baseSize, base.Bold, base.Italic);
  } else {
    for (const TRichTextRun& run : runs) {
      if (run.Text.empty()) continue;
      total += MeasureText(run.Text, run.Font.Name.empty() ? std::u16string_view(baseName) : run.Font.Name,
                           run.Font.Size > 0 ? run.Font.Size : baseSize, run.Font.Bold, run.Font.Italic);
    }
  }
  return total + FPadL + FPadR;
}

float TFmxCorvaniteInplaceRichEdit::ContentHeight() {
  RebuildLayout();
  return TQtRichEditLogic::ContentHeight(*FLayout, FWrap, FPadT + FPadB);
}

float TFmxCorvaniteInplaceRichEdit::ContentOriginX() const {
  const float w = static_cast<float>(width());
  const float total = FLayout->TotalWidth();
  switch (EffectiveHAlign()) {
    case haCenter:
      return FPadL + std::max(0.0f, (w - FPadL - FPadR - total) / 2);
    case haRight:
      return std::max(FPadL, w - total - FPadR);
    default:
      return FPadL;
  }
}

float TFmxCorvaniteInplaceRichEdit::ContentOriginY() const {
  const float h = static_cast<float>(height());
  const float c = std::max(1.0f, FLayout->TotalHeight());
  if (FFormulaBarChrome) return std::max(0.0f, (h - c) / 2);
  switch (FVAlign) {
    case vaCenter:
      return FPadT + std::max(0.0f, (h - FPadT - FPadB - c) / 2);
    case vaBottom:
      return std::max(FPadT, h - FPadB - c);
    default:
      return FPadT;
  }
}

void TFmxCorvaniteInplaceRichEdit::ApplyFormulaBarChrome() {
  FFormulaBarChrome = true;
  FWrap = false;
  FHAlign = haLeft;
  FVAlign = vaTop;
  FReadingOrder = roLTR;
  FRenderScale = 1;
  FPadL = FPadR = 4;
  FPadT = FPadB = 0;
  setActiveFocusOnTab(false);
  FLayout->SetUniformFont(true);
  FLayout->SetRTL(false);
  RebuildLayout();
  update();
}

void TFmxCorvaniteInplaceRichEdit::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FBackgroundColor = ColorRefToARGB(ATheme->GetEditorBackground(), 255);
  FEditorTextColor = ColorRefToARGB(ATheme->GetEditorText(), 255);
  FSelectionColor = ColorRefToARGB(ATheme->GetEditorSelection(), 255);
  FCaretColor = ColorRefToARGB(ATheme->GetEditorCaret(), 255);
  update();
}

void TFmxCorvaniteInplaceRichEdit::SetBackgroundColor(uint32_t AColor) {
  FBackgroundColor = AColor;
  update();
}

void TFmxCorvaniteInplaceRichEdit::geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) {
  QQuickPaintedItem::geometryChange(ANewGeometry, AOldGeometry);
  if (ANewGeometry.size() != AOldGeometry.size()) RebuildLayout();
}

// ---- Keys ----

bool TFmxCorvaniteInplaceRichEdit::AllowsInCellNavigation() {
  RebuildLayout();
  return FWrap || FLayout->LineCount() > 1;
}

void TFmxCorvaniteInplaceRichEdit::Navigate(int AKey, bool AShift) {
  FNavKey = AKey;
  FNavShift = AShift;
  StopCaret();
  TQtRichEditLogic::RaiseLeave(this, OnNavigate, OnCommit);
}

void TFmxCorvaniteInplaceRichEdit::KeyDown(int& AKey, char16_t& AKeyChar, Qt::KeyboardModifiers AShift) {
  FCaretVisible = true;
  const bool ctrl = (AShift & Qt::ControlModifier) != 0;
  const bool command = (AShift & Qt::MetaModifier) != 0;
  const bool shift = (AShift & Qt::ShiftModifier) != 0;
  const bool alt = (AShift & Qt::AltModifier) != 0;
  const auto letter = [&](int AUpper) { return AKey == AUpper; };
  if (FReadOnly) {
    if (IsTypedChar(AKeyChar) && AKey == 0) {
      AKey = 0;
      AKeyChar = 0;
      return;
    }
    if (AKey == Qt::Key_Backspace || AKey == Qt::Key_Delete || AKey == Qt::Key_Return || AKey == Qt::Key_Enter ||
        AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) {
      AKey = 0;
      AKeyChar = 0;
      return;
    }
    if ((ctrl || command) && (letter(Qt::Key_V) || letter(Qt::Key_X) || letter(Qt::Key_Z) || letter(Qt::Key_Y))) {
      AKey = 0;
      return;
    }
  }
  if (AKey == 0 && IsTypedChar(AKeyChar)) {
    FDoc->InsertText(std::u16string_view(&AKeyChar, 1));
    NotifyChanged();
    AKeyChar = 0;
    return;
  }
  if (ctrl && (letter(Qt::Key_B) || letter(Qt::Key_I) || letter(Qt::Key_U))) {
    if (FAllowRichFormatting) {
      if (letter(Qt::Key_B))
        ToggleBold();
      else if (letter(Qt::Key_I))
        ToggleItalic();
      else
        ToggleUnderline();
      AKey = 0;
    } else {
      AKey = 0;
      AKeyChar = 0;
    }
    return;
  }
  if (ctrl && letter(Qt::Key_A)) {
    FDoc->SelectAll();
    NotifyChanged();
    AKey = 0;
    return;
  }
  if (ctrl && letter(Qt::Key_Z)) {
    if (shift ? FDoc->Redo() : FDoc->Undo()) NotifyChanged();
    AKey = 0;
    return;
  }
  if ((ctrl || command) && letter(Qt::Key_Y)) {
    if (FDoc->Redo()) NotifyChanged();
    AKey = 0;
    return;
  }
  if ((ctrl || command) && (letter(Qt::Key_C) || letter(Qt::Key_X) || letter(Qt::Key_V))) {
    if (letter(Qt::Key_C))
      CopyRichToClipboard();
    else if (letter(Qt::Key_X))
      CutRichToClipboard();
    else
      PasteRichFromClipboard();
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  if (AKey == Qt::Key_Escape) {
    StopCaret();
    if (OnCancel) OnCancel(this);
    AKey = 0;
    AKeyChar = 0;
    return;
  }
  // F4 in a formula: the reference at the caret takes the next anchoring.
  if (AKey == Qt::Key_F4 && !FReadOnly && IsFormulaEdit()) {
    if (TQtRichEditLogic::CycleAnchoring(*FDoc)) NotifyChanged();
    AKey = 0;
    return;
  }
  if (AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
    if (alt) {
      FDoc->InsertLineBreak();
      NotifyChanged();
    } else {
      Navigate(AKey, shift);
    }
    AKey = 0;
    return;
  }
  if (AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) {
    Navigate(Qt::Key_Tab, shift || AKey == Qt::Key_Backtab);
    AKey = 0;
    return;
  }
  const bool arrow = AKey == Qt::Key_Left || AKey == Qt::Key_Right || AKey == Qt::Key_Up || AKey == Qt::Key_Down;
  if (FEditMode == TGridEditMode::emEnter && arrow && !shift && !ctrl && !AllowsInCellNavigation()) {
    Navigate(AKey, false);
    AKey = 0;
    return;
  }
  bool handled = true;
  switch (AKey) {
    case Qt::Key_Right:
      if (ctrl)
        FDoc->MoveWordRight(shift);
      else
        FDoc->MoveCaret(+1, shift);
      break;
    case Qt::Key_Left:
      if (ctrl)
        FDoc->MoveWordLeft(shift);
      else
        FDoc->MoveCaret(-1, shift);
      break;
    case Qt::Key_Down:
      FDoc->SetSelection(FLayout->MoveVertically(FDoc->Caret(), +1), 0);
      break;
    case Qt::Key_Up: {
      const int32_t caret = FLayout->MoveVertically(FDoc->Caret(), -1);
      if (shift)
        FDoc->SetSelection(std::min(FDragAnchor, caret), std::abs(caret - FDragAnchor));
      else
        FDoc->SetSelection(caret, 0);
      break;
    }
    case Qt::Key_Home:
      FDoc->MoveHome(shift);
      break;
    case Qt::Key_End:
      FDoc->MoveEnd(shift);
      break;
    case Qt::Key_Backspace:
      if (ctrl)
        FDoc->DeleteWordBack();
      else
        FDoc->Backspace();
      break;
    case Qt::Key_Delete:
      FDoc->DeleteForward();
      break;
    default:
      handled = false;
  }
  if (handled) {
    NotifyChanged();
    AKey = 0;
    return;
  }
  if (IsTypedChar(AKeyChar) && !ctrl && !command) {
    FDoc->InsertText(std::u16string_view(&AKeyChar, 1));
    NotifyChanged();
    AKey = 0;
    AKeyChar = 0;
  }
}

void TFmxCorvaniteInplaceRichEdit::keyPressEvent(QKeyEvent* AEvent) {
  const Qt::KeyboardModifiers mods = AEvent->modifiers();
  const QString text = AEvent->text();
  const bool chord = (mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) != 0;
  int key = AEvent->key();
  char16_t keyChar = 0;
  if (text.size() == 1 && IsTypedChar(text.at(0).unicode()) && !chord) {
    // A typed character travels on its own, as a character key with no key code.
    keyChar = text.at(0).unicode();
    key = 0;
  } else if (text.size() > 1 && !chord) {
    if (!FReadOnly) {
      FDoc->InsertText(text.toStdU16String());
      NotifyChanged();
    }
    AEvent->accept();
    return;
  }
  const int before = key;
  KeyDown(key, keyChar, mods);
  if (key == 0 && (before != 0 || keyChar == 0))
    AEvent->accept();
  else
    AEvent->ignore();
}

void TFmxCorvaniteInplaceRichEdit::inputMethodEvent(QInputMethodEvent* AEvent) {
  const QString commit = AEvent->commitString();
  for (const QChar c : commit) {
    int key = 0;
    char16_t keyChar = c.unicode();
    KeyDown(key, keyChar, Qt::NoModifier);
  }
  AEvent->accept();
}

QVariant TFmxCorvaniteInplaceRichEdit::inputMethodQuery(Qt::InputMethodQuery AQuery) const {
  switch (AQuery) {
    case Qt::ImEnabled:
      return !FReadOnly;
    case Qt::ImCursorRectangle: {
      const float x = FLayout->CaretX() - FLayout->ScrollX() + ContentOriginX();
      const float y = FLayout->CaretY() - FLayout->ScrollY() + ContentOriginY();
      return QRectF(x, y, 1, MeasuredLineHeight());
    }
    case Qt::ImCursorPosition:
      return FDoc->Caret();
    case Qt::ImSurroundingText:
      return QString::fromStdU16String(FDoc->GetPlainText());
    default:
      return QQuickPaintedItem::inputMethodQuery(AQuery);
  }
}

// ---- Clipboard ----

void TFmxCorvaniteInplaceRichEdit::CopyRichToClipboard() { TQtRichEditLogic::CopyRich(*FDoc); }

void TFmxCorvaniteInplaceRichEdit::CutRichToClipboard() {
  if (TQtRichEditLogic::CutRich(*FDoc, FReadOnly)) NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::PasteRichFromClipboard() {
  if (TQtRichEditLogic::PastePlain(*FDoc, FReadOnly)) NotifyChanged();
}

// ---- Mouse ----

void TFmxCorvaniteInplaceRichEdit::TakeFocus() {
  if (!FFormulaBarChrome || !FReadOnly) forceActiveFocus(Qt::MouseFocusReason);
}

void TFmxCorvaniteInplaceRichEdit::SelectWordAt(int32_t AIndex) {
  const std::u16string text = FDoc->GetPlainText();
  if (text.empty()) return;
  const int32_t i = std::min(AIndex, static_cast<int32_t>(text.size()) - 1);
  if (i < 0) return;
  if (text[static_cast<size_t>(i)] > 32) {
    int32_t start = i, end = i + 1;
    while (start > 0 && text[static_cast<size_t>(start - 1)] > 32) --start;
    while (end < static_cast<int32_t>(text.size()) && text[static_cast<size_t>(end)] > 32) ++end;
    FDoc->SetSelection(start, end - start);
    FDragAnchor = start;
  } else {
    FDoc->SetSelection(i, 1);
  }
}

void TFmxCorvaniteInplaceRichEdit::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    AEvent->ignore();
    return;
  }
  AEvent->accept();
  if (!FFormulaBarChrome || !FReadOnly) TakeFocus();
  const int32_t idx = FLayout->HitTest(static_cast<float>(AEvent->position().x()) - 2);
  FDragAnchor = idx;
  FDoc->SetSelection(idx, 0);
  FSelecting = true;
  FCaretVisible = true;
  NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    AEvent->ignore();
    return;
  }
  AEvent->accept();
  const int32_t idx = FLayout->HitTest(static_cast<float>(AEvent->position().x()) - 2);
  FDragAnchor = idx;
  SelectWordAt(idx);
  FSelecting = false;
  FCaretVisible = true;
  NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!FSelecting) return;
  const int32_t idx = FLayout->HitTest(static_cast<float>(AEvent->position().x()) - 2);
  FDoc->SetSelection(std::min(FDragAnchor, idx), std::abs(idx - FDragAnchor));
  NotifyChanged();
}

void TFmxCorvaniteInplaceRichEdit::mouseReleaseEvent(QMouseEvent* AEvent) {
  FSelecting = false;
  AEvent->accept();
}

// ---- Focus and caret ----

void TFmxCorvaniteInplaceRichEdit::focusInEvent(QFocusEvent* AEvent) {
  QQuickPaintedItem::focusInEvent(AEvent);
  FCaretVisible = true;
  StartCaret();
  update();
  if (OnEnter) OnEnter(this);
}

void TFmxCorvaniteInplaceRichEdit::focusOutEvent(QFocusEvent* AEvent) {
  StopCaret();
  FCaretVisible = false;
  QQuickPaintedItem::focusOutEvent(AEvent);
  if (OnExit) OnExit(this);
  update();
}

void TFmxCorvaniteInplaceRichEdit::StartCaret() { FCaretTimer->start(); }

void TFmxCorvaniteInplaceRichEdit::StopCaret() { FCaretTimer->stop(); }

bool TFmxCorvaniteInplaceRichEdit::CaretBlinking() const { return FCaretTimer->isActive(); }

void TFmxCorvaniteInplaceRichEdit::CaretTimerTick() {
  if (!hasActiveFocus()) return;
  FCaretVisible = !FCaretVisible;
  update();
}

// ---- Painting ----

void TFmxCorvaniteInplaceRichEdit::paint(QPainter* APainter) {
  if (APainter != nullptr) Render(*APainter);
}

void TFmxCorvaniteInplaceRichEdit::DrawRun(QPainter& APainter, std::u16string_view AText, const TCellFontInfo& AFont,
                                           float AX, float ATop, uint32_t AColor, bool ARightToLeft) {
  if (AText.empty()) return;
  float size = 0, s = 1;
  TQtGlyphFont* glyphs = GlyphsFor(AFont, size, s);
  if (glyphs == nullptr || !glyphs->Valid) return;
  const float width = static_cast<float>(QtGlyphTextWidth(*glyphs, AText));
  APainter.save();
  APainter.translate(std::round(AX * s) / s, std::round(ATop * s) / s);
  APainter.scale(1 / s, 1 / s);
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.setPen(QColor::fromRgba(AColor));
  const auto ascent = static_cast<float>(glyphs->Metrics.Ascent);
  if (ARightToLeft)
    QtDrawRightToLeft(APainter, *glyphs, AText, width, ascent);
  else if (TFontService::Shared().GlyphRunPx(glyphs->File, glyphs->EmPx, AText, EditorGlyphBuffers().Run))
    QtDrawGlyphRun(APainter, *glyphs, EditorGlyphBuffers(), 0, ascent);
  if (AFont.Underline != usNone) {
    const float y = ascent + std::max(1.0f, static_cast<float>(glyphs->Metrics.Height - glyphs->Metrics.Ascent) / 2);
    APainter.fillRect(QRectF(0, y, width, std::max(1.0f, s)), QColor::fromRgba(AColor));
  }
  APainter.restore();
}

void TFmxCorvaniteInplaceRichEdit::PaintText(QPainter& APainter, float AOx, float AOy) {
  const std::u16string text = FDoc->GetPlainText();
  const float sx = FLayout->ScrollX(), sy = FLayout->ScrollY();
  if (!text.empty() && text.front() == u'=') {
    const TCellFontInfo font = DisplayFont(FDoc->DefaultFont());
    const auto measure = [&](std::u16string_view APiece) {
      return MeasureText(APiece, font.Name, font.Size, font.Bold, font.Italic);
    };
    TQtRichEditLogic::ForEachFormulaPiece(
        text, AOx - sx, measure, [&](std::u16string_view APiece, int32_t AStart, float AX, uint32_t AColor) {
          if ((AColor >> 24) == 0) AColor |= 0xFF000000u;
          DrawRun(APainter, APiece, font, AX, FLayout->YOfIndex(AStart) - sy + AOy, AColor, false);
        });
    return;
  }
  const bool rtlText = ResolveReadingOrder(text, FReadingOrder) == roRTL;
  int32_t index = 0;
  for (const TRichTextRun& run : FDoc->Runs()) {
    const TCellFontInfo font = DisplayFont(run.Font);
    const uint32_t color = RunPaintColor(run.Font.Color, FEditorTextColor);
    const auto n = static_cast<int32_t>(run.Text.size());
    int32_t start = 0;
    while (start < n) {
      int32_t end = start;
      const int32_t line = FLayout->LineOfIndex(index + start);
      while (end < n && run.Text[static_cast<size_t>(end)] != u'\n' &&
             FLayout->LineOfIndex(index + end) == line)
        ++end;
      if (end > start) {
        const std::u16string_view segment =
            std::u16string_view(run.Text).substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        const float x = std::min(FLayout->XOfIndex(index + start), FLayout->XOfIndex(index + end)) - sx + AOx;
        const float top = FLayout->YOfIndex(index + start) - sy + AOy;
        DrawRun(APainter, segment, font, x, top, color, rtlText && HasStrongRightToLeft(segment));
      }
      start = end < n && run.Text[static_cast<size_t>(end)] == u'\n' ? end + 1 : end;
    }
    index += n;
  }
}

void TFmxCorvaniteInplaceRichEdit::Render(QPainter& APainter) {
  const float w = static_cast<float>(width()), h = static_cast<float>(height());
  APainter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(FBackgroundColor));
  RebuildLayout();
  const float ox = ContentOriginX(), oy = ContentOriginY();
  const float sx = FLayout->ScrollX(), sy = FLayout->ScrollY();
  APainter.save();
  APainter.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
  const auto& lines = FLayout->Lines();
  const int32_t selStart = FDoc->SelStart(), selEnd = selStart + FDoc->SelLength();
  for (int32_t i = selStart; i < selEnd; ++i) {
    const float a = FLayout->XOfIndex(i), b = FLayout->XOfIndex(i + 1);
    const int32_t line = FLayout->LineOfIndex(i);
    const float lh = line >= 0 && line < static_cast<int32_t>(lines.size())
                         ? std::max(1.0f, lines[static_cast<size_t>(line)].Height)
                         : std::max(FLayout->TotalHeight(), h - oy - FPadB);
    const float top = FLayout->YOfIndex(i) - sy + oy;
    APainter.fillRect(QRectF(std::min(a, b) - sx + ox, top, std::fabs(b - a), lh), QColor::fromRgba(FSelectionColor));
  }
  PaintText(APainter, ox, oy);
  if (FCaretVisible && hasActiveFocus()) {
    const float x = FLayout->CaretX() - sx + ox;
    float top = 0, lh = 1;
    if (!FWrap && FLayout->LineCount() <= 1) {
      top = FPadT;
      lh = std::max(1.0f, h - FPadT - FPadB);
    } else {
      const int32_t line = FLayout->LineOfIndex(FDoc->Caret());
      if (line >= 0 && line < static_cast<int32_t>(lines.size())) {
        top = lines[static_cast<size_t>(line)].Top - sy + oy;
        lh = std::max(1.0f, lines[static_cast<size_t>(line)].Height);
      } else {
        const TCellFontInfo font = FontAtCaret();
        top = oy;
        lh = std::max(1.0f, MeasureLineHeight(font.Name, font.Size, font.Bold, font.Italic));
      }
    }
    const float s = DeviceScale();
    APainter.fillRect(QRectF(std::round(x * s) / s, top, 1 / s, lh), QColor::fromRgba(FCaretColor));
  }
  APainter.restore();
}

}  // namespace corvanite
