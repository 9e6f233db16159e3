// The in-place rich editor: loading, setup, padding, alignment and geometry.
// Keys, mouse, focus and painting are in Corvanite.InplaceRichEdit.Input.cpp.
#include "Corvanite.InplaceRichEdit.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Locale.h"
#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.FontService.h"
#include "Corvanite.Qt.RichEditLogic.h"
#include "Corvanite.QtClipboard.h"
#include "Corvanite.RichText.Shaper.Uniscribe.h"
#include "Corvanite.UiTheme.h"

namespace corvanite {

namespace {

constexpr int kCaretBlinkMs = 500;

// A text that reads as a number for the alignment: a point decimal, or the locale's.
bool ReadsAsNumber(std::u16string_view AText) {
  const std::u16string_view text = TrimView(AText);
  if (text.empty() || text.front() == u'=') return false;
  double value = 0;
  return TryTextToNumber(text, u'.', value) || TryTextToNumber(text, value);
}

// Restores the document's default font size when the rebuild ends.
class TDefaultSizeScope {
 public:
  TDefaultSizeScope(TRichTextDocument& ADoc, bool AActive, float ASize) : FDoc(ADoc), FSaved(ADoc.DefaultFont()), FActive(AActive) {
    if (!FActive) return;
    TCellFontInfo font = FSaved;
    font.Size = ASize;
    FDoc.SetDefaultFont(font);
  }
  ~TDefaultSizeScope() {
    if (FActive) FDoc.SetDefaultFont(FSaved);
  }
  TDefaultSizeScope(const TDefaultSizeScope&) = delete;
  TDefaultSizeScope& operator=(const TDefaultSizeScope&) = delete;

 private:
  TRichTextDocument& FDoc;
  TCellFontInfo FSaved;
  bool FActive;
};

}  // namespace

TCorvaniteInplaceRichEdit::TCorvaniteInplaceRichEdit(QWidget* AParent)
    : QWidget(AParent),
      FDoc(std::make_unique<TRichTextDocument>()),
      FLayout(std::make_unique<TRichTextLayout>(FDoc.get())),
      FShaper(std::make_shared<TUniscribeRichTextShaper>()),
      FCaretTimer(new QTimer(this)) {
  EnsureQtClipboardBackend();
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::IBeamCursor);
  setLayoutDirection(Qt::LeftToRight);
  FLayout->SetMeasure([this](std::u16string_view AText, std::u16string_view AName, float ASize, bool ABold,
                             bool AItalic) { return MeasureText(AText, AName, ASize, ABold, AItalic); });
  FLayout->SetLineHeightMeasure([this](std::u16string_view AName, float ASize, bool ABold, bool AItalic) {
    return MeasureLineHeight(AName, ASize, ABold, AItalic);
  });
  FLayout->SetAscentMeasure([this](std::u16string_view AName, float ASize, bool ABold, bool AItalic) {
    return MeasureAscent(AName, ASize, ABold, AItalic);
  });
  FLayout->SetShaper(FShaper);
  FCaretTimer->setInterval(kCaretBlinkMs);
  QObject::connect(FCaretTimer, &QTimer::timeout, this, [this] { CaretTimerTick(); });
  FAlignInfo = TCellAlignmentInfo::Default();
  FPadFont = TCellFontInfo::Default();
  resize(80, 20);
  hide();
}

TCorvaniteInplaceRichEdit::~TCorvaniteInplaceRichEdit() { FLayout->SetShaper(nullptr); }

// ---- Content ----

void TCorvaniteInplaceRichEdit::LoadDocument(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                             const TCellFontInfo& ADefaultFont) {
  FLayout->ResetScroll();
  TQtRichEditLogic::Load(*FDoc, ARuns, APlain, ADefaultFont);
}

void TCorvaniteInplaceRichEdit::BeginEdit(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                          const TCellFontInfo& ADefaultFont, TGridEditMode AMode, bool ASelectAll) {
  FEditMode = AMode;
  LoadDocument(ARuns, APlain, ADefaultFont);
  if (ASelectAll)
    FDoc->SelectAll();
  else if (AMode == TGridEditMode::emEdit)
    FDoc->MoveEnd(false);
  FLayoutDirty = true;
  RebuildLayout();
  FCaretVisible = true;
  FCaretTimer->start();
  show();
  if (parentWidget() != nullptr) raise();  // over the host's other children
  update();
}

void TCorvaniteInplaceRichEdit::BeginEditPlain(std::u16string_view AText, const TCellFontInfo& ADefaultFont,
                                               TGridEditMode AMode, bool ASelectAll) {
  BeginEdit(TRichTextRuns{}, AText, ADefaultFont, AMode, ASelectAll);
}

void TCorvaniteInplaceRichEdit::LoadContent(const TRichTextRuns& ARuns, std::u16string_view APlain,
                                            const TCellFontInfo& ADefaultFont) {
  FEditMode = TGridEditMode::emEdit;
  LoadDocument(ARuns, APlain, ADefaultFont);
  FDoc->SetSelection(0, 0);
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::SetPlainTextQuiet(std::u16string_view AText) {
  if (FDoc->GetPlainText() == AText) return;
  FDoc->BeginSilentUpdate();
  FSuppressChanged = true;
  FDoc->SetPlainText(AText);
  FDoc->EndSilentUpdate();
  NotifyChanged();
  FSuppressChanged = false;
}

void TCorvaniteInplaceRichEdit::ReplaceTextAt(int32_t AStart, int32_t ALen, std::u16string_view AText) {
  FDoc->ReplaceRange(AStart, ALen, AText);
  NotifyChanged();
}

bool TCorvaniteInplaceRichEdit::IsFormulaEdit() const { return TQtRichEditLogic::IsFormula(*FDoc); }

void TCorvaniteInplaceRichEdit::ApplyFont(const TCellFontInfo& AFont, int32_t AMask) {
  FDoc->ApplyFont(AFont, AMask);
  NotifyChanged();
}

void TCorvaniteInplaceRichEdit::GrowFont(float ADelta) {
  FDoc->GrowFont(ADelta);
  NotifyChanged();
}

void TCorvaniteInplaceRichEdit::ToggleBold() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskBold), RichFontMaskBold);
}

void TCorvaniteInplaceRichEdit::ToggleItalic() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskItalic), RichFontMaskItalic);
}

void TCorvaniteInplaceRichEdit::ToggleUnderline() {
  ApplyFont(TQtRichEditLogic::Toggled(*FDoc, RichFontMaskUnderline), RichFontMaskUnderline);
}

bool TCorvaniteInplaceRichEdit::TryUndo() {
  if (!FDoc->Undo()) return false;
  NotifyChanged();
  return true;
}

bool TCorvaniteInplaceRichEdit::TryRedo() {
  if (!FDoc->Redo()) return false;
  NotifyChanged();
  return true;
}

void TCorvaniteInplaceRichEdit::CopyRichToClipboard() { TQtRichEditLogic::CopyRich(*FDoc); }

void TCorvaniteInplaceRichEdit::CutRichToClipboard() {
  if (TQtRichEditLogic::CutRich(*FDoc, FReadOnly)) NotifyChanged();
}

void TCorvaniteInplaceRichEdit::PasteRichFromClipboard() {
  if (TQtRichEditLogic::PastePlain(*FDoc, FReadOnly)) NotifyChanged();
}

// ---- Layout and setup ----

void TCorvaniteInplaceRichEdit::SetWrap(bool AWrap) {
  FWrap = AWrap;
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::SetScaleDpi(int32_t ADpi) {
  if (FFormulaBarChrome) {
    ApplyFormulaBarChrome(FChromeFontHeight);
    return;
  }
  const int32_t dpi = std::max(72, ADpi);
  if (dpi == FScaleDpi) return;
  FScaleDpi = dpi;
  FShaper->SetDpi(dpi);
  UpdatePads(FAlignInfo, FPadFont);
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::SetAlignment(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont) {
  FAlignInfo = AAlign;
  FPadFont = AFont;
  FHAlign = AAlign.Horizontal;
  FVAlign = AAlign.Vertical;
  FReadingOrder = AAlign.ReadingOrder;
  FWrap = AAlign.WrapText;
  UpdatePads(AAlign, AFont);
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::ApplyFormulaBarChrome(int32_t AFontHeightPx) {
  FFormulaBarChrome = true;
  FWrap = false;
  FHAlign = haLeft;
  FVAlign = vaTop;
  FReadingOrder = roLTR;
  if (AFontHeightPx >= 1)
    FChromeFontHeight = AFontHeightPx;
  else if (FChromeFontHeight < 1)
    FChromeFontHeight = std::max(12, QFontInfo(font()).pixelSize());
  FScaleDpi = 96;
  FShaper->SetDpi(96);
  FPadL = FPadR = 4;
  FPadT = FPadB = 0;
  FLayout->SetUniformFont(true);
  FLayout->SetRTL(false);
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::ApplyTheme(const TCorvaniteUiTheme* ATheme) {
  if (ATheme == nullptr) return;
  FBackgroundColor = ATheme->GetEditorBackground();
  FEditorTextColor = ATheme->GetEditorText();
  FSelectionColor = ATheme->GetEditorSelection();
  FCaretColor = ATheme->GetEditorCaret();
  update();
}

void TCorvaniteInplaceRichEdit::SetBackgroundColor(uint32_t AColor) {
  FBackgroundColor = AColor;
  update();
}

void TCorvaniteInplaceRichEdit::ReflowAfterHostResize() {
  FLayout->ResetScroll();
  FLayoutDirty = true;
  RebuildLayout();
  update();
}

void TCorvaniteInplaceRichEdit::SelectWordAt(int32_t AIndex) {
  int32_t start = 0;
  int32_t end = 0;
  if (!FLayout->WordBoundsAt(AIndex, start, end)) return;
  FDoc->SetSelection(start, end - start);
  FDragAnchor = FDoc->SelStart();
}

// ---- Fonts and measuring ----

float TCorvaniteInplaceRichEdit::ChromeShaperSizePts() const {
  return std::max(1.0f, static_cast<float>(FChromeFontHeight) * 72.0f / static_cast<float>(std::max(96, FScaleDpi)));
}

int32_t TCorvaniteInplaceRichEdit::MeasureDpi() const noexcept { return std::max(96, FScaleDpi); }

TCellFontInfo TCorvaniteInplaceRichEdit::DisplayFont(const TCellFontInfo& AFont) const {
  const TCellFontInfo& base = FDoc->DefaultFont();
  TCellFontInfo font = AFont;
  if (FFormulaBarChrome) {
    font.Name = base.Name;
    font.Size = base.Size;
  }
  if (font.Name.empty()) font.Name = base.Name.empty() ? std::u16string(u"Segoe UI") : base.Name;
  if (font.Size <= 0) font.Size = base.Size > 0 ? base.Size : 9;
  if (FFormulaBarChrome && FChromeFontHeight >= 1) font.Size = ChromeShaperSizePts();
  return font;
}

// The font service's file, em height and metrics of a font (in chrome mode
// the chrome height in pixels stands for the size); false when no scalable
// file serves it.
bool TCorvaniteInplaceRichEdit::ResolveFont(const TCellFontInfo& AFont, TFontFileRef& AFile, int32_t& AEm,
                                            TFontMetricsPx& AMetrics) const {
  AEm = FFormulaBarChrome && FChromeFontHeight >= 1 ? FChromeFontHeight : TFontService::EmHeightPx(AFont.Size, MeasureDpi());
  // The layout measures piece by piece in a few fonts: keep the last ones.
  for (const TResolvedFont& known : FResolvedFonts) {
    if (known.Em == AEm && known.Bold == AFont.Bold && known.Italic == AFont.Italic && known.Name == AFont.Name) {
      AFile = known.File;
      AMetrics = known.Metrics;
      return known.Valid;
    }
  }
  AMetrics = TFontMetricsPx{};
  TFontService& fonts = TFontService::Shared();
  const bool valid = AEm > 0 && fonts.MatchFamily(AFont.Name, AFont.Bold, AFont.Italic, AFile) &&
                     fonts.MetricsPx(AFile, AEm, AMetrics) && AMetrics.Height > 0;
  if (FResolvedFonts.size() >= 16) FResolvedFonts.clear();
  FResolvedFonts.push_back(TResolvedFont{AFont.Name, AFont.Bold, AFont.Italic, AEm, valid, AFile, AMetrics});
  return valid;
}

// The font a measuring callback measures in: the one asked for, or in
// chrome mode always the display font of the default font.
TCellFontInfo TCorvaniteInplaceRichEdit::MeasuringFont(std::u16string_view AName, float ASize, bool ABold,
                                                       bool AItalic) const {
  if (FFormulaBarChrome) return DisplayFont(FDoc->DefaultFont());
  TCellFontInfo font;
  font.Name.assign(AName);
  font.Size = ASize;
  font.Bold = ABold;
  font.Italic = AItalic;
  return font;
}

float TCorvaniteInplaceRichEdit::MeasureText(std::u16string_view AText, std::u16string_view AName, float ASize,
                                             bool ABold, bool AItalic) const {
  const TCellFontInfo font = MeasuringFont(AName, ASize, ABold, AItalic);
  TFontFileRef file;
  int32_t em = 0;
  TFontMetricsPx metrics;
  int32_t width = 0;
  if (ResolveFont(font, file, em, metrics)) (void)TFontService::Shared().TextWidthPx(file, em, AText, width);
  return static_cast<float>(width);
}

float TCorvaniteInplaceRichEdit::MeasureLineHeight(std::u16string_view AName, float ASize, bool ABold,
                                                   bool AItalic) const {
  const TCellFontInfo font = MeasuringFont(AName, ASize, ABold, AItalic);
  return static_cast<float>(std::max(1, TextHeightOf(font, u"Mg")));
}

float TCorvaniteInplaceRichEdit::MeasureAscent(std::u16string_view AName, float ASize, bool ABold,
                                               bool AItalic) const {
  const TCellFontInfo font = MeasuringFont(AName, ASize, ABold, AItalic);
  TFontFileRef file;
  int32_t em = 0;
  TFontMetricsPx metrics;
  if (ResolveFont(font, file, em, metrics)) return static_cast<float>(metrics.Ascent);
  return 0.8f * static_cast<float>(std::max(1, em));
}

// The height of a text in a font: the font's line height (the samples all
// fit in it), else its em.
int32_t TCorvaniteInplaceRichEdit::TextHeightOf(const TCellFontInfo& AFont, std::u16string_view) const {
  TFontFileRef file;
  int32_t em = 0;
  TFontMetricsPx metrics;
  if (ResolveFont(AFont, file, em, metrics)) return metrics.Height;
  return std::max(1, em);
}

int32_t TCorvaniteInplaceRichEdit::TextOutYForLine(int32_t ALine, float ATop, const TCellFontInfo& AFont) const {
  const auto& lines = FLayout->Lines();
  if (!FFormulaBarChrome && ALine >= 0 && ALine < static_cast<int32_t>(lines.size()) &&
      lines[static_cast<size_t>(ALine)].Ascent > 0) {
    const float ascent = MeasureAscent(AFont.Name, AFont.Size, AFont.Bold, AFont.Italic);
    return static_cast<int32_t>(ATop + lines[static_cast<size_t>(ALine)].Ascent - ascent);
  }
  return static_cast<int32_t>(ATop);
}

void TCorvaniteInplaceRichEdit::UpdatePads(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont) {
  const int32_t d = std::max(96, FScaleDpi);
  const int32_t one = MulDiv(1, d, 96);
  const int32_t base = MulDiv(3, d, 96);
  const auto cm = [d](double ACm) { return RoundToInt(ACm / 2.54 * d); };
  FPadL = FPadR = std::max(0, base - one);
  FPadT = FPadB = 0;
  if (AAlign.PaddingLeftCm > 0) FPadL = std::max(0, base + cm(AAlign.PaddingLeftCm) - one);
  if (AAlign.PaddingRightCm > 0) FPadR = std::max(0, base + cm(AAlign.PaddingRightCm) - one);
  const THorizontalAlignment effective = EffectiveHAlign();
  int32_t digit = 0;
  if (AAlign.Indent >= 1) {
    (void)TFontService::Shared().TextWidthPx(AFont.Name.empty() ? std::u16string_view(u"Calibri") : AFont.Name,
                                             AFont.Size > 0 ? AFont.Size : 11, d, AFont.Bold, AFont.Italic, u"0", digit);
    digit = std::max(1, digit);
  }
  if (AAlign.MarginLeftCm > 0)
    FPadL = std::max(0, cm(AAlign.MarginLeftCm) - one);
  else if (AAlign.Indent >= 1 && effective != haRight && effective != haCenter)
    FPadL = std::max(0, base + AAlign.Indent * digit - one);
  if (AAlign.MarginRightCm > 0)
    FPadR = std::max(0, cm(AAlign.MarginRightCm) - one);
  else if (AAlign.Indent >= 1 && effective == haRight)
    FPadR = std::max(0, base + AAlign.Indent * digit - one);
}

THorizontalAlignment TCorvaniteInplaceRichEdit::EffectiveHAlign() const {
  return TQtRichEditLogic::EffectiveHAlign(FHAlign, FEditMode, *FDoc, FReadingOrder, ReadsAsNumber);
}

void TCorvaniteInplaceRichEdit::RebuildLayout() {
  const float viewWidth = std::max(4.0f, static_cast<float>(width() - FPadL - FPadR));
  const float viewHeight = std::max(4.0f, static_cast<float>(height() - FPadT - FPadB));
  FLayout->SetWrap(FWrap, viewWidth);
  FLayout->SetRTL(TQtRichEditLogic::LayoutRightToLeft(*FDoc, FFormulaBarChrome, FReadingOrder));
  {
    const TDefaultSizeScope size(*FDoc, FFormulaBarChrome && FChromeFontHeight > 0, ChromeShaperSizePts());
    FLayout->Rebuild();
  }
  FLayout->EnsureCaretVisible(viewWidth, viewHeight);
  FLayoutDirty = false;
}

void TCorvaniteInplaceRichEdit::EnsureLayout() {
  if (FLayoutDirty) RebuildLayout();
}

void TCorvaniteInplaceRichEdit::NotifyChanged() {
  FLayoutDirty = true;
  RebuildLayout();
  update();
  if (!FSuppressChanged && OnChanged) OnChanged(this);
}

void TCorvaniteInplaceRichEdit::NotifySelectionChanged() {
  EnsureLayout();
  FLayout->EnsureCaretVisible(std::max(4.0f, static_cast<float>(width() - FPadL - FPadR)),
                              std::max(4.0f, static_cast<float>(height() - FPadT - FPadB)));
  ShowCaret();
  update();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

bool TCorvaniteInplaceRichEdit::AllowsInCellNavigation() {
  RebuildLayout();
  return FWrap || FLayout->LineCount() > 1;
}

// ---- Geometry ----

float TCorvaniteInplaceRichEdit::ContentWidth() {
  const TCellFontInfo& base = FDoc->DefaultFont();
  const TRichTextRuns& runs = FDoc->Runs();
  TCellFontInfo font = !FFormulaBarChrome && !runs.empty() ? runs.front().Font : DisplayFont(base);
  if (font.Name.empty()) font.Name = base.Name.empty() ? std::u16string(u"Calibri") : base.Name;
  if (font.Size <= 0) font.Size = base.Size > 0 ? base.Size : 11;
  if (FFormulaBarChrome && FChromeFontHeight >= 1) font.Size = ChromeShaperSizePts();
  const std::u16string text = FDoc->GetPlainText();
  float width = 0;
  bool shaped = false;
  if (!text.empty()) {
    TRichTextShaperFont shaperFont{font.Name, font.Size, font.Bold, font.Italic,
                                   ResolveReadingOrder(text, FReadingOrder) == roRTL};
    std::vector<TRichTextCluster> clusters;
    if (FShaper->Shape(text, shaperFont, clusters) && !clusters.empty()) {
      for (const TRichTextCluster& cluster : clusters) width = std::max(width, cluster.VisualXEnd);
      shaped = true;
    }
  }
  if (!shaped) {
    if (runs.empty()) {
      width = MeasureText(text, font.Name, font.Size, font.Bold, font.Italic);
    } else {
      for (const TRichTextRun& run : runs) {
        if (run.Text.empty()) continue;
        const std::u16string& name = !run.Font.Name.empty() ? run.Font.Name : !base.Name.empty() ? base.Name : font.Name;
        const float size = run.Font.Size > 0 ? run.Font.Size : base.Size > 0 ? base.Size : 11;
        width += MeasureText(run.Text, name, size, run.Font.Bold, run.Font.Italic);
      }
    }
  }
  return width + static_cast<float>(FPadL + FPadR);
}

float TCorvaniteInplaceRichEdit::ContentHeight() {
  RebuildLayout();
  return TQtRichEditLogic::ContentHeight(*FLayout, FWrap, static_cast<float>(FPadT + FPadB));
}

int32_t TCorvaniteInplaceRichEdit::ContentOriginX() const {
  const int32_t w = static_cast<int32_t>(std::ceil(FLayout->TotalWidth()));
  switch (EffectiveHAlign()) {
    case haCenter: return std::max(FPadL, FPadL + (width() - FPadL - FPadR - w) / 2);
    case haRight: return std::max(FPadL, width() - w - FPadR);
    default: return FPadL;
  }
}

int32_t TCorvaniteInplaceRichEdit::ContentOriginY() const {
  if (FFormulaBarChrome) {
    const TCellFontInfo font = DisplayFont(FDoc->DefaultFont());
    TFontFileRef file;
    int32_t em = 0;
    TFontMetricsPx metrics;
    int32_t y = 0;
    if (ResolveFont(font, file, em, metrics)) {
      const int32_t h = std::max(1, metrics.Ascent + metrics.Descent);
      y = (height() - h) / 2 - std::max(0, metrics.Height - em);
    } else {
      y = (height() - std::max(1, em)) / 2;
    }
    const int32_t glyph = SelectionGlyphHeight();
    if (y + glyph > height()) y = std::max(0, height() - glyph);
    return std::max(-4, y);
  }
  const int32_t t = std::max(1, static_cast<int32_t>(std::ceil(FLayout->TotalHeight())));
  const int32_t a = height() - FPadT - FPadB;
  switch (FVAlign) {
    case vaCenter: return FPadT + std::max(0, (a - t) / 2);
    case vaBottom: return std::max(FPadT, height() - FPadB - t);
    default: return FPadT;
  }
}

int32_t TCorvaniteInplaceRichEdit::SelectionGlyphHeight() const {
  const TCellFontInfo font = DisplayFont(FDoc->DefaultFont());
  int32_t h = std::max(1, TextHeightOf(font, u"Mg"));
  h = std::max(h, TextHeightOf(font, u"gypq"));
  if (FLayout->LineCount() > 0) h = std::max(h, std::max(1, RoundToInt(FLayout->Lines().front().Height)));
  return h;
}

int32_t TCorvaniteInplaceRichEdit::MeasuredLineHeight() const {
  if (FFormulaBarChrome) return SelectionGlyphHeight();
  const TCellFontInfo& base = FDoc->DefaultFont();
  const std::u16string name = base.Name.empty() ? std::u16string(u"Segoe UI") : base.Name;
  const float size = base.Size > 0 ? base.Size : 9;
  return std::max(1, static_cast<int32_t>(std::ceil(MeasureLineHeight(name, size, base.Bold, base.Italic))));
}

// ---- Caret ----

bool TCorvaniteInplaceRichEdit::CaretBlinking() const { return FCaretTimer->isActive(); }

void TCorvaniteInplaceRichEdit::CaretTimerTick() {
  if (!hasFocus()) return;
  FCaretVisible = !FCaretVisible;
  update();
}

void TCorvaniteInplaceRichEdit::ShowCaret() { FCaretVisible = true; }

void TCorvaniteInplaceRichEdit::StartCaret() {
  FCaretVisible = true;
  FCaretTimer->start();
}

void TCorvaniteInplaceRichEdit::StopCaret() { FCaretTimer->stop(); }

void TCorvaniteInplaceRichEdit::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::FontChange) {
    FLayoutDirty = true;
    RebuildLayout();
    update();
  }
}

}  // namespace corvanite
