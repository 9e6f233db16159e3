// The in-place rich editor's keys, characters, mouse, focus and painting.
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.Qt.RichEditLogic.h"
#include "Corvanite.RichText.Shaper.Uniscribe.h"
#include "Corvanite.VclCanvas.Internal.h"

namespace corvanite {

using vclcanvas::ToQColor;

namespace {

// Model ARGB to $00BBGGRR (the theme index and tint are not resolved).
uint32_t ArgbToColor(uint32_t AARGB) noexcept {
  return ((AARGB & 0xFFu) << 16) | (AARGB & 0xFF00u) | ((AARGB >> 16) & 0xFFu);
}

// Near-white text (red + green + blue above 600) is drawn in the editor's text colour.
uint32_t ReadableColor(const TCellFontInfo& AFont, uint32_t AEditorText) noexcept {
  const uint32_t argb = AFont.Color.ARGB;
  const uint32_t sum = ((argb >> 16) & 0xFFu) + ((argb >> 8) & 0xFFu) + (argb & 0xFFu);
  return sum > 600 ? AEditorText : ArgbToColor(argb);
}

bool IsEnterKey(int AKey) noexcept { return AKey == Qt::Key_Return || AKey == Qt::Key_Enter; }
bool IsArrowKey(int AKey) noexcept {
  return AKey == Qt::Key_Left || AKey == Qt::Key_Right || AKey == Qt::Key_Up || AKey == Qt::Key_Down;
}

}  // namespace

// ---- Keys ----

void TCorvaniteInplaceRichEdit::Leave(int AKey, bool AShift) {
  FNavKey = AKey;
  FNavShift = AShift;
  StopCaret();
  TQtRichEditLogic::RaiseLeave(this, OnNavigate, OnCommit);
}

void TCorvaniteInplaceRichEdit::MoveCaretTo(int32_t ATarget, bool AExtend) {
  const std::u16string text = FDoc->GetPlainText();
  const int32_t caret = FDoc->Caret();
  const int32_t lo = std::clamp(std::min(caret, ATarget), 0, static_cast<int32_t>(text.size()));
  const int32_t hi = std::clamp(std::max(caret, ATarget), 0, static_cast<int32_t>(text.size()));
  int32_t steps = 0;
  for (int32_t p = lo + 1; p <= hi; ++p)
    if (!IsInsideSurrogatePair(text, static_cast<size_t>(p))) ++steps;
  FDoc->MoveCaret(ATarget < caret ? -steps : steps, AExtend);
}

bool TCorvaniteInplaceRichEdit::HandleKey(int AKey, Qt::KeyboardModifiers AShift) {
  ShowCaret();
  const bool ctrl = AShift.testFlag(Qt::ControlModifier);
  const bool shift = AShift.testFlag(Qt::ShiftModifier);
  const bool alt = AShift.testFlag(Qt::AltModifier);
  if (FReadOnly) {
    if (AKey == Qt::Key_Backspace || AKey == Qt::Key_Delete || IsEnterKey(AKey) || AKey == Qt::Key_Tab) return true;
    if (ctrl && (AKey == Qt::Key_V || AKey == Qt::Key_X || AKey == Qt::Key_Z || AKey == Qt::Key_Y)) return true;
  }
  if (ctrl && (AKey == Qt::Key_B || AKey == Qt::Key_I || AKey == Qt::Key_U)) {
    if (FAllowRichFormatting) {
      if (AKey == Qt::Key_B) ToggleBold();
      if (AKey == Qt::Key_I) ToggleItalic();
      if (AKey == Qt::Key_U) ToggleUnderline();
    }
    return true;
  }
  if (ctrl) {
    switch (AKey) {
      case Qt::Key_A: FDoc->SelectAll(); NotifySelectionChanged(); return true;
      case Qt::Key_Z: shift ? (void)TryRedo() : (void)TryUndo(); return true;
      case Qt::Key_Y: (void)TryRedo(); return true;
      case Qt::Key_C: CopyRichToClipboard(); return true;
      case Qt::Key_X: CutRichToClipboard(); return true;
      case Qt::Key_V: PasteRichFromClipboard(); return true;
      default: break;
    }
  }
  if (AKey == Qt::Key_Escape) {
    StopCaret();
    if (OnCancel) OnCancel(this);
    return true;
  }
  // F4 in a formula: the reference at the caret takes the next anchoring.
  if (AKey == Qt::Key_F4 && !FReadOnly && IsFormulaEdit()) {
    if (TQtRichEditLogic::CycleAnchoring(*FDoc)) NotifyChanged();
    return true;
  }
  if (IsEnterKey(AKey) || AKey == Qt::Key_Tab) {
    int key = AKey;
    if (OnFormulaKey && OnFormulaKey(this, key, AShift)) return true;
    if (alt && IsEnterKey(AKey)) {
      FDoc->InsertLineBreak();
      NotifyChanged();
      return true;
    }
    Leave(AKey, shift);
    return true;
  }
  if (IsArrowKey(AKey)) {
    int key = AKey;
    if (OnFormulaKey && OnFormulaKey(this, key, AShift)) return true;
    if (FEditMode == TGridEditMode::emEnter && !shift && !ctrl && !AllowsInCellNavigation()) {
      Leave(AKey, false);
      return true;
    }
    EnsureLayout();
    const int32_t caret = FDoc->Caret();
    int32_t target = caret;
    if (AKey == Qt::Key_Up || AKey == Qt::Key_Down) {
      target = FLayout->MoveVertically(caret, AKey == Qt::Key_Up ? -1 : 1);
    } else {
      const bool left = AKey == Qt::Key_Left;
      if (ctrl)
        target = left ? FLayout->MoveWordLeft(caret) : FLayout->MoveWordRight(caret);
      else if (FLayout->UsesShaper())
        target = FLayout->MoveLogically(caret, left ? -1 : 1);
      else
        target = caret + (left ? -1 : 1);
    }
    MoveCaretTo(target, shift);
    NotifySelectionChanged();
    return true;
  }
  switch (AKey) {
    case Qt::Key_Home: FDoc->MoveHome(shift); NotifySelectionChanged(); return true;
    case Qt::Key_End: FDoc->MoveEnd(shift); NotifySelectionChanged(); return true;
    case Qt::Key_Backspace:
      ctrl ? FDoc->DeleteWordBack() : FDoc->Backspace();
      NotifyChanged();
      return true;
    case Qt::Key_Delete: FDoc->DeleteForward(); NotifyChanged(); return true;
    default: return false;
  }
}

void TCorvaniteInplaceRichEdit::TypeText(std::u16string_view AText) {
  if (FReadOnly) return;
  std::u16string typed;
  for (const char16_t c : AText)
    if (c >= 32 && c != 127) typed.push_back(c);
  if (typed.empty()) return;
  FDoc->InsertText(typed);
  NotifyChanged();
}

void TCorvaniteInplaceRichEdit::keyPressEvent(QKeyEvent* AEvent) {
  int key = AEvent->key();
  Qt::KeyboardModifiers shift = AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift |= Qt::ShiftModifier;
  }
  if (HandleKey(key, shift)) {
    AEvent->accept();
    return;
  }
  // Characters: what the key types, unless Ctrl or Alt alone is held.
  const bool command = shift.testFlag(Qt::ControlModifier) != shift.testFlag(Qt::AltModifier);
  const QString text = AEvent->text();
  if (!command && !text.isEmpty()) {
    TypeText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    AEvent->accept();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TCorvaniteInplaceRichEdit::inputMethodEvent(QInputMethodEvent* AEvent) {
  const QString text = AEvent->commitString();
  if (!text.isEmpty())
    TypeText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
  AEvent->accept();
}

QVariant TCorvaniteInplaceRichEdit::inputMethodQuery(Qt::InputMethodQuery AQuery) const {
  switch (AQuery) {
    case Qt::ImEnabled: return !FReadOnly;
    case Qt::ImCursorRectangle: {
      const int32_t x = static_cast<int32_t>(FLayout->CaretX()) + ContentOriginX();
      return QRect(x, ContentOriginY(), 1, SelectionGlyphHeight());
    }
    case Qt::ImCursorPosition: return FDoc->Caret();
    case Qt::ImAnchorPosition: return FDoc->Caret() == FDoc->SelStart() ? FDoc->SelStart() + FDoc->SelLength() : FDoc->SelStart();
    default: return QWidget::inputMethodQuery(AQuery);
  }
}

bool TCorvaniteInplaceRichEdit::event(QEvent* AEvent) {
  // Tab, Enter and the arrows belong to the editor, not to focus moves or shortcuts.
  if (AEvent->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  } else if (AEvent->type() == QEvent::ShortcutOverride) {
    // The keys of the table and typed characters are the editor's; other
    // shortcuts of the application still work while it has the focus.
    auto* key = static_cast<QKeyEvent*>(AEvent);
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    const int k = key->key();
    const bool ours = ctrl ? (k == Qt::Key_A || k == Qt::Key_B || k == Qt::Key_C || k == Qt::Key_I || k == Qt::Key_U ||
                              k == Qt::Key_V || k == Qt::Key_X || k == Qt::Key_Y || k == Qt::Key_Z || IsArrowKey(k) ||
                              k == Qt::Key_Backspace || k == Qt::Key_Home || k == Qt::Key_End)
                           : (IsArrowKey(k) || IsEnterKey(k) || k == Qt::Key_Escape || k == Qt::Key_Home ||
                              k == Qt::Key_End || k == Qt::Key_Backspace || k == Qt::Key_Delete ||
                              (!key->text().isEmpty() && key->text().front() >= QChar(32)));
    if (ours) {
      AEvent->accept();
      return true;
    }
  }
  return QWidget::event(AEvent);
}

// ---- Mouse ----

void TCorvaniteInplaceRichEdit::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  EnsureLayout();
  const float x = static_cast<float>(AEvent->position().x()) - static_cast<float>(ContentOriginX());
  const float y = static_cast<float>(AEvent->position().y()) - static_cast<float>(ContentOriginY());
  const int32_t p = FLayout->HitTest(x, y);
  FDragAnchor = p;
  FDoc->SetSelection(p, 0);
  FSelecting = true;
  NotifySelectionChanged();
}

void TCorvaniteInplaceRichEdit::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  EnsureLayout();
  const float x = static_cast<float>(AEvent->position().x()) - static_cast<float>(ContentOriginX());
  const float y = static_cast<float>(AEvent->position().y()) - static_cast<float>(ContentOriginY());
  const int32_t i = FLayout->HitTestChar(x, y);
  FDragAnchor = i;
  SelectWordAt(i);
  NotifySelectionChanged();
}

void TCorvaniteInplaceRichEdit::mouseMoveEvent(QMouseEvent* AEvent) {
  if (!FSelecting) return;
  const float x = static_cast<float>(AEvent->position().x()) - static_cast<float>(ContentOriginX());
  const float y = static_cast<float>(AEvent->position().y()) - static_cast<float>(ContentOriginY());
  const int32_t p = FLayout->HitTest(x, y);
  FDoc->SetSelection(std::min(FDragAnchor, p), std::abs(p - FDragAnchor));
  NotifySelectionChanged();
}

void TCorvaniteInplaceRichEdit::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton) FSelecting = false;
}

// ---- Focus ----

void TCorvaniteInplaceRichEdit::focusInEvent(QFocusEvent* AEvent) {
  QWidget::focusInEvent(AEvent);
  StartCaret();
  update();
}

void TCorvaniteInplaceRichEdit::focusOutEvent(QFocusEvent* AEvent) {
  QWidget::focusOutEvent(AEvent);
  StopCaret();
  FCaretVisible = false;
  update();
  if (OnExit && AEvent->reason() != Qt::ActiveWindowFocusReason && AEvent->reason() != Qt::PopupFocusReason)
    OnExit(this);
}

void TCorvaniteInplaceRichEdit::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  FLayoutDirty = true;
  RebuildLayout();
}

void TCorvaniteInplaceRichEdit::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  EnsureLayout();
}

// ---- Painting ----

void TCorvaniteInplaceRichEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, FCaretVisible && hasFocus());
}

void TCorvaniteInplaceRichEdit::Render(QPainter& APainter, bool AWithCaret) {
  APainter.fillRect(rect(), ToQColor(FBackgroundColor));
  EnsureLayout();
  const int32_t ox = ContentOriginX();
  const int32_t oy = ContentOriginY();
  const int32_t h0 = std::max(1, TextHeightOf(DisplayFont(FDoc->DefaultFont()), u"Mg"));
  PaintSelection(APainter, ox, oy, h0);
  PaintText(APainter, ox, oy);
  if (AWithCaret) PaintCaret(APainter, ox, oy);
}

void TCorvaniteInplaceRichEdit::PaintSelection(QPainter& APainter, int32_t AOx, int32_t AOy, int32_t AH0) {
  const int32_t s = FDoc->SelStart();
  const int32_t e = s + FDoc->SelLength();
  if (e <= s) return;
  const QColor color = ToQColor(FSelectionColor);
  const auto& lines = FLayout->Lines();
  const auto lineHeight = [&](int32_t ALine) {
    return ALine >= 0 && ALine < static_cast<int32_t>(lines.size())
               ? std::max(AH0, RoundToInt(lines[static_cast<size_t>(ALine)].Height))
               : AH0;
  };
  const auto fill = [&](float AX1, float AX2, float AY, int32_t AHeight) {
    const int32_t left = static_cast<int32_t>(std::min(AX1, AX2));
    const int32_t right = static_cast<int32_t>(std::max(AX1, AX2));
    APainter.fillRect(QRect(left, static_cast<int32_t>(AY), right - left, AHeight), color);
  };
  const float sx = FLayout->ScrollX();
  const float sy = FLayout->ScrollY();
  if (FLayout->UsesShaper() && !FLayout->Clusters().empty()) {
    for (const TRichTextCluster& cluster : FLayout->Clusters()) {
      if (cluster.CharEnd <= s || cluster.CharStart >= e) continue;
      fill(cluster.VisualX - sx + static_cast<float>(AOx), cluster.VisualXEnd - sx + static_cast<float>(AOx),
           cluster.Top - sy + static_cast<float>(AOy), lineHeight(cluster.Line));
    }
    return;
  }
  for (int32_t i = s; i < e; ++i) {
    fill(FLayout->XOfIndex(i) - sx + static_cast<float>(AOx), FLayout->XOfIndex(i + 1) - sx + static_cast<float>(AOx),
         FLayout->YOfIndex(i) - sy + static_cast<float>(AOy), lineHeight(FLayout->LineOfIndex(i)));
  }
}

void TCorvaniteInplaceRichEdit::PaintText(QPainter& APainter, int32_t AOx, int32_t AOy) {
  const std::u16string text = FDoc->GetPlainText();
  if (text.empty()) return;
  TVclGridCanvas canvas(&APainter, MeasureDpi(), false, 0, 0);
  const float clipRight = static_cast<float>(width());
  const float clipBottom = static_cast<float>(height());
  const float sx = FLayout->ScrollX();
  const float sy = FLayout->ScrollY();
  const TCellFontInfo base = DisplayFont(FDoc->DefaultFont());
  const auto drawPiece = [&](std::u16string_view APiece, float AX, int32_t ATop, const TCellFontInfo& AFont,
                             uint32_t AColor) {
    const float ascent = MeasureAscent(AFont.Name, AFont.Size, AFont.Bold, AFont.Italic);
    const float baseline = static_cast<float>(ATop) + ascent;
    canvas.DrawTextBaseline(APiece, AX, baseline, AColor, AFont.Name, AFont.Size, AFont.Bold, AFont.Italic, 0, 0,
                            clipRight, clipBottom, false);
    if (AFont.Underline != usNone) {
      const float w = MeasureText(APiece, AFont.Name, AFont.Size, AFont.Bold, AFont.Italic);
      canvas.FillRect(AX, baseline + 1, AX + w, baseline + 2, AColor);
    }
  };

  if (text.front() == u'=') {
    // Formula colouring: every span on one running x, in the default font.
    const auto measure = [&](std::u16string_view APiece) {
      return MeasureText(APiece, base.Name, base.Size, base.Bold, base.Italic);
    };
    TQtRichEditLogic::ForEachFormulaPiece(
        text, static_cast<float>(AOx) - sx, measure,
        [&](std::u16string_view APiece, int32_t AStart, float AX, uint32_t AColor) {
          const int32_t line = FLayout->LineOfIndex(AStart);
          const int32_t top = TextOutYForLine(line, FLayout->YOfIndex(AStart) - sy + static_cast<float>(AOy), base);
          drawPiece(APiece, std::trunc(AX), top, base, ArgbToColor(AColor));
        });
    return;
  }

  if (FLayout->UsesShaper() && !FLayout->Clusters().empty()) {
    TRichTextShaperFont font;
    font.Name = base.Name.empty() ? std::u16string(u"Calibri") : base.Name;
    font.Size = FFormulaBarChrome ? ChromeShaperSizePts() : (FDoc->DefaultFont().Size > 0 ? FDoc->DefaultFont().Size : 11);
    font.Bold = base.Bold;
    font.Italic = base.Italic;
    font.BaseRTL = FLayout->RTL();
    const uint32_t color = ReadableColor(FDoc->DefaultFont(), FEditorTextColor);
    const auto& lines = FLayout->Lines();
    for (int32_t l = 0; l < static_cast<int32_t>(lines.size()); ++l) {
      const TRichTextLineInfo& info = lines[static_cast<size_t>(l)];
      int32_t end = std::min(info.EndIndex, static_cast<int32_t>(text.size()));
      while (end > info.StartIndex && (text[static_cast<size_t>(end) - 1] == u'\n' || text[static_cast<size_t>(end) - 1] == u'\r')) --end;
      if (end <= info.StartIndex) continue;
      const std::u16string_view piece =
          std::u16string_view(text).substr(static_cast<size_t>(info.StartIndex), static_cast<size_t>(end - info.StartIndex));
      float left = 0;
      bool any = false;
      for (const TRichTextCluster& cluster : FLayout->Clusters()) {
        if (cluster.Line != l) continue;
        left = any ? std::min(left, cluster.VisualX) : cluster.VisualX;
        any = true;
      }
      const int32_t x = static_cast<int32_t>(left - sx + static_cast<float>(AOx));
      const int32_t y = TextOutYForLine(l, info.Top - sy + static_cast<float>(AOy), base);
      APainter.setPen(ToQColor(color));
      if (!FShaper->Draw(&APainter, x, y, piece, font))
        drawPiece(piece, static_cast<float>(x), static_cast<int32_t>(info.Top - sy + static_cast<float>(AOy)), base, color);
    }
    return;
  }

  // Measuring path: run by run, pieces that stay on one line and run left to right.
  int32_t pos = 0;
  for (const TRichTextRun& run : FDoc->Runs()) {
    const TCellFontInfo font = DisplayFont(run.Font);
    const uint32_t color = ReadableColor(run.Font, FEditorTextColor);
    const int32_t runEnd = pos + static_cast<int32_t>(run.Text.size());
    int32_t p0 = -1;
    const auto flush = [&](int32_t AEnd) {
      if (p0 < 0 || AEnd <= p0) {
        p0 = -1;
        return;
      }
      const std::u16string_view piece = std::u16string_view(text).substr(static_cast<size_t>(p0), static_cast<size_t>(AEnd - p0));
      const float x = std::trunc(FLayout->XOfIndex(p0) - sx) + static_cast<float>(AOx);
      const int32_t top = TextOutYForLine(FLayout->LineOfIndex(p0), FLayout->YOfIndex(p0) - sy + static_cast<float>(AOy), font);
      drawPiece(piece, x, top, font, color);
      p0 = -1;
    };
    for (int32_t i = pos; i < runEnd; ++i) {
      const char16_t c = text[static_cast<size_t>(i)];
      if (c == u'\n' || c == u'\r') {
        flush(i);
        continue;
      }
      if (p0 >= 0 && (FLayout->LineOfIndex(i) != FLayout->LineOfIndex(p0) || FLayout->XOfIndex(i) < FLayout->XOfIndex(p0) - 0.5f))
        flush(i);
      if (p0 < 0) p0 = i;
    }
    flush(runEnd);
    pos = runEnd;
  }
}

void TCorvaniteInplaceRichEdit::PaintCaret(QPainter& APainter, int32_t AOx, int32_t AOy) {
  const int32_t x = static_cast<int32_t>(FLayout->CaretX()) + AOx;
  const auto& lines = FLayout->Lines();
  const int32_t line = FLayout->LineOfIndex(FDoc->Caret());
  int32_t top = AOy;
  int32_t height = 1;
  if (line >= 0 && line < static_cast<int32_t>(lines.size())) {
    top = static_cast<int32_t>(lines[static_cast<size_t>(line)].Top - FLayout->ScrollY()) + AOy;
    height = std::max(1, RoundToInt(lines[static_cast<size_t>(line)].Height));
  } else {
    height = std::max(1, TextHeightOf(DisplayFont(FontAtCaret()), u"Mg"));
  }
  if (!FWrap && FLayout->LineCount() < 2) {
    top = AOy;
    height = std::max(height, std::max(1, this->height() - AOy - FPadB));
  }
  APainter.fillRect(QRect(x, top, 1, height), ToQColor(FCaretColor));
}

}  // namespace corvanite
