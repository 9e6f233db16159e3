#pragma once
// The Qt Quick control's text editor: a painted item over a rich-text
// document and its layout, measured through the font service (so it measures
// before it is ever painted) and painted with glyph runs of the same files.
// The grid view places one over the cell being edited, the formula bar holds
// two in their chrome look (one line, the bar's font, fixed scale, its own
// paddings), the mini bar formats a linked one's selection. It knows nothing
// of cells: its host loads it with runs and a default font, gives it the
// cell's alignment and the zoom, listens to its events and reads the result.

#include <QQuickPaintedItem>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Corvanite.CellFormat.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Qt.Export.h"
#include "Corvanite.RichText.Document.h"
#include "Corvanite.RichText.Layout.h"

class QTimer;

namespace corvanite {

class TCorvaniteUiTheme;
class TFmxCorvaniteInplaceRichEdit;
struct TQtGlyphFont;

using TFmxEditorEvent = std::function<void(TFmxCorvaniteInplaceRichEdit* ASender)>;

class CORVANITE_QT_API TFmxCorvaniteInplaceRichEdit : public QQuickPaintedItem {
 public:
  explicit TFmxCorvaniteInplaceRichEdit(QQuickItem* AParent = nullptr);
  ~TFmxCorvaniteInplaceRichEdit() override;

  // ---- Content ----
  void BeginEdit(const TRichTextRuns& ARuns, std::u16string_view APlain, const TCellFontInfo& ADefaultFont,
                 TGridEditMode AMode, bool ASelectAll);
  void BeginEditPlain(std::u16string_view AText, const TCellFontInfo& ADefaultFont, TGridEditMode AMode,
                      bool ASelectAll);
  // Replaces the content without showing or focusing the editor.
  void LoadContent(const TRichTextRuns& ARuns, std::u16string_view APlain, const TCellFontInfo& ADefaultFont);
  // Replaces the text without an undo step or a change event.
  void SetPlainTextQuiet(std::u16string_view AText);
  void ReplaceTextAt(int32_t AStart, int32_t ALen, std::u16string_view AText);
  [[nodiscard]] std::u16string GetPlainText() const { return FDoc->GetPlainText(); }
  [[nodiscard]] TRichTextRuns GetRuns() const { return FDoc->ExportRuns(); }
  [[nodiscard]] bool HasRichFormatting() const { return FDoc->HasRichFormatting(); }
  [[nodiscard]] bool IsFormulaEdit() const;

  // ---- Formatting (mask bits: 1 name, 2 size, 4 bold, 8 italic, 16 colour, 32 underline) ----
  void ApplyFont(const TCellFontInfo& AFont, int32_t AMask);
  void GrowFont(float ADelta);
  [[nodiscard]] TCellFontInfo FontAtCaret() const { return FDoc->FontAtCaret(); }
  void ToggleBold();
  void ToggleItalic();
  void ToggleUnderline();

  // ---- Layout and geometry (device-independent pixels) ----
  void SetWrap(bool AWrap);
  void SetRenderScale(float AScale);
  void SetAlignment(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont);
  [[nodiscard]] THorizontalAlignment EffectiveHAlign() const;
  [[nodiscard]] float ContentWidth();
  [[nodiscard]] float ContentHeight();
  void ApplyFormulaBarChrome();
  [[nodiscard]] float MeasuredLineHeight() const;
  [[nodiscard]] float ChromeContentHeight() const { return MeasuredLineHeight() + FPadT + FPadB; }
  void ApplyTheme(const TCorvaniteUiTheme* ATheme);
  void SelectWordAt(int32_t AIndex);
  [[nodiscard]] float ContentOriginX() const;
  [[nodiscard]] float ContentOriginY() const;

  // ---- Keys: Key is a Qt key (0 for a plain character), KeyChar the character typed ----
  void KeyDown(int& AKey, char16_t& AKeyChar, Qt::KeyboardModifiers AShift);

  // ---- Properties ----
  [[nodiscard]] TRichTextDocument& Document() noexcept { return *FDoc; }
  [[nodiscard]] TRichTextLayout& Layout() noexcept { return *FLayout; }
  [[nodiscard]] TGridEditMode EditMode() const noexcept { return FEditMode; }
  [[nodiscard]] bool Wrap() const noexcept { return FWrap; }
  [[nodiscard]] bool AllowRichFormatting() const noexcept { return FAllowRichFormatting; }
  void SetAllowRichFormatting(bool AValue) noexcept { FAllowRichFormatting = AValue; }
  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool AValue) noexcept { FReadOnly = AValue; }
  [[nodiscard]] bool FormulaBarChrome() const noexcept { return FFormulaBarChrome; }
  [[nodiscard]] float RenderScale() const noexcept { return FRenderScale; }
  [[nodiscard]] THorizontalAlignment HAlign() const noexcept { return FHAlign; }
  [[nodiscard]] TVerticalAlignment VAlign() const noexcept { return FVAlign; }
  [[nodiscard]] float PadLeft() const noexcept { return FPadL; }
  [[nodiscard]] float PadRight() const noexcept { return FPadR; }
  [[nodiscard]] float PadTop() const noexcept { return FPadT; }
  [[nodiscard]] float PadBottom() const noexcept { return FPadB; }
  [[nodiscard]] int NavKey() const noexcept { return FNavKey; }
  [[nodiscard]] bool NavShift() const noexcept { return FNavShift; }
  // Colours as $AARRGGBB.
  [[nodiscard]] uint32_t BackgroundColor() const noexcept { return FBackgroundColor; }
  void SetBackgroundColor(uint32_t AColor);
  [[nodiscard]] uint32_t EditorTextColor() const noexcept { return FEditorTextColor; }
  [[nodiscard]] int32_t LayoutRebuilds() const noexcept { return FRebuilds; }

  // The caret's blink (500 ms): the timer runs while the editor has the
  // focus; a tick inverts the caret (hosts and tests may tick it directly).
  [[nodiscard]] bool CaretVisible() const noexcept { return FCaretVisible; }
  [[nodiscard]] bool CaretBlinking() const;
  void CaretTimerTick();

  // The editor as it paints itself, into any painter (images, snapshots).
  void Render(QPainter& APainter);

  TFmxEditorEvent OnCommit;
  TFmxEditorEvent OnCancel;
  TFmxEditorEvent OnNavigate;
  TFmxEditorEvent OnChanged;
  TFmxEditorEvent OnEnter;
  TFmxEditorEvent OnExit;

  void paint(QPainter* APainter) override;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;
  [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery AQuery) const override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void geometryChange(const QRectF& ANewGeometry, const QRectF& AOldGeometry) override;

 private:
  [[nodiscard]] float ScaledFontSize(float APoints) const;
  [[nodiscard]] TCellFontInfo DisplayFont(const TCellFontInfo& AFont) const;
  [[nodiscard]] TCellFontInfo MeasuringFont(std::u16string_view AName, float ASize, bool ABold, bool AItalic) const;
  [[nodiscard]] TQtGlyphFont* GlyphsFor(const TCellFontInfo& AFont, float& AFmxSize, float& AScale) const;
  [[nodiscard]] float MeasureText(std::u16string_view AText, std::u16string_view AName, float ASize, bool ABold,
                                  bool AItalic) const;
  [[nodiscard]] float MeasureLineHeight(std::u16string_view AName, float ASize, bool ABold, bool AItalic) const;
  [[nodiscard]] float DeviceScale() const;
  void RebuildLayout();
  void NotifyChanged();
  void UpdatePads(const TCellAlignmentInfo& AAlign, const TCellFontInfo& AFont);
  [[nodiscard]] bool AllowsInCellNavigation();
  void Navigate(int AKey, bool AShift);
  void LoadDocument(const TRichTextRuns& ARuns, std::u16string_view APlain, const TCellFontInfo& ADefaultFont);
  void StartCaret();
  void StopCaret();
  void CopyRichToClipboard();
  void CutRichToClipboard();
  void PasteRichFromClipboard();
  void TakeFocus();
  void PaintText(QPainter& APainter, float AOx, float AOy);
  void DrawRun(QPainter& APainter, std::u16string_view AText, const TCellFontInfo& AFont, float AX, float ATop,
               uint32_t AColor, bool ARightToLeft);

  std::unique_ptr<TRichTextDocument> FDoc;
  std::unique_ptr<TRichTextLayout> FLayout;
  QTimer* FCaretTimer = nullptr;  // a child of the item
  bool FCaretVisible = true;
  bool FSelecting = false;
  int32_t FDragAnchor = 0;
  TGridEditMode FEditMode = TGridEditMode::emEdit;
  int FNavKey = 0;
  bool FNavShift = false;
  bool FWrap = false;
  bool FAllowRichFormatting = true;
  bool FReadOnly = false;
  bool FFormulaBarChrome = false;
  bool FSuppressChanged = false;
  THorizontalAlignment FHAlign = haLeft;
  TVerticalAlignment FVAlign = vaTop;
  TReadingOrder FReadingOrder = roContext;
  float FPadL = 3;
  float FPadR = 3;
  float FPadT = 1;
  float FPadB = 1;
  float FRenderScale = 1;
  uint32_t FBackgroundColor = 0xFFFFFFFF;
  uint32_t FSelectionColor = 0xFFB4D6FF;
  uint32_t FCaretColor = 0xFF000000;
  uint32_t FEditorTextColor = 0xFF000000;
  int32_t FRebuilds = 0;
};

}  // namespace corvanite
