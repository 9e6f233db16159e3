#pragma once
// TCorvaniteGridView: the widget that shows the active sheet of a workbook
// and turns Qt input into calls on the platform-neutral TGridController. It
// divides its client area between the grid and its two owner-drawn scroll
// bars, paints through TGridRenderer on a TVclGridCanvas and then draws the
// drop buttons and the resize guide, folds repaints under an update count,
// and listens to every sheet's OnChange. What it shares with the Qt Quick
// view (settings, change tracking, pointer and key handling) is
// TQtGridViewCore; this class implements its hooks. Sources by concern: construction,
// layout and scrolling in Corvanite.GridView.cpp, painting and invalidation
// in .Paint.cpp, change tracking in .Changes.cpp, drop buttons in
// .DropButtons.cpp, keys and typing in .Keys.cpp, the in-place editor in
// .Editing.cpp, reference pointing in .Pointing.cpp, the mouse in .Mouse.cpp.
//
// Lengths are Qt's logical pixels. The layout lengths scale by
// MulDiv(n, max(96, ppi), 96), ppi being the screen's logical resolution or
// the override set for tests.

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.CellFormat.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.Grid.RowHeightTracker.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
#include "Corvanite.Qt.GridView.h"
#include "Corvanite.Types.h"

class QTimer;

namespace corvanite {

class TCorvaniteFormulaAssistPopup;
class TCorvaniteInplaceRichEdit;
class TCorvaniteRichMiniBar;
class TCorvaniteScrollBar;
class TCorvaniteUiTheme;
class TGridSelection;
class TWorkbook;
class TWorksheet;
struct TWorksheetBlockChange;

class TCorvaniteGridView : public QWidget, public TQtGridViewCore {
 public:
  explicit TCorvaniteGridView(QWidget* AParent = nullptr);
  ~TCorvaniteGridView() override;
  TCorvaniteGridView(const TCorvaniteGridView&) = delete;
  TCorvaniteGridView& operator=(const TCorvaniteGridView&) = delete;

  // --- Construction, layout and scrolling (Corvanite.GridView.cpp) ----------
  // Binds the view (a fresh controller each time); the workbook is not owned
  // and must outlive the binding (the view's destructor unhooks its sheets).
  // The old workbook's sheets lose the view's change handler.
  void SetWorkbook(TWorkbook* AWorkbook);
  // Re-applies the sheet's view settings (after sheet switches and view-setting changes).
  void SyncViewSettings() override;
  void RefreshLayout() override;
  // Null is ignored; the theme is not owned and must outlive its use.
  void ApplyTheme(TCorvaniteUiTheme* ATheme);
  using TQtGridViewCore::UpdateScrollbars;

  // The part of the client area the grid is painted in (client minus scroll bars).
  [[nodiscard]] QRect GridClientRect() const noexcept { return FGridClientRect; }
  [[nodiscard]] TCorvaniteScrollBar* HorzScrollBar() const noexcept { return FScrollHorz; }
  [[nodiscard]] TCorvaniteScrollBar* VertScrollBar() const noexcept { return FScrollVert; }
  // The resolution the layout scales with: the override when set (above 0), else the screen's.
  [[nodiscard]] int32_t CurrentPixelsPerInch() const;
  void SetPixelsPerInchOverride(int32_t AValue);

  void SetAllowRichTextEdit(bool AValue);
  [[nodiscard]] bool AllowFormulaAutoComplete() const noexcept { return FAllowFormulaAutoComplete; }
  void SetAllowFormulaAutoComplete(bool AValue);
  void SetCapsuleScrollBar(bool AValue);
  [[nodiscard]] bool SmoothDrawing() const noexcept { return FSmoothDrawing; }
  void SetSmoothDrawing(bool AValue);

  // --- Painting and invalidation (Corvanite.GridView.Paint.cpp) -------------
  void InvalidateCell(int32_t ACol, int32_t ARow) override;
  void InvalidateRange(const TCellRange& ARange) override;
  void InvalidateFromCol(int32_t ACol) override;
  void InvalidateFromRow(int32_t ARow) override;
  void InvalidateAll() override;
  // Repaints are only noted while the count is held; one repaint of the grid
  // area follows the outermost EndUpdate when any was asked for.
  void EndUpdate();
  // After an input step that may have moved the selection: repaints the union
  // of the old and the current selection bounds (the whole grid area for
  // entire rows or columns).
  void InvalidateSelectionDelta(const TGridSelection& APrev) override;
  // While a row or column resize drag moves: the band from the resized line
  // on (live resize), else the grid area when the rounded guide moved.
  void UpdateResizeFeedback() override;
  // The copy of the selection taken before an input step.
  [[nodiscard]] const TGridSelection& PrevSelection() const noexcept { return *FPrevSelection; }
  using TQtGridViewCore::CapturePrevSelection;


  // --- Events (the shared ones are TQtGridViewCore's) -----------------------
  TNotifyEvent OnValidationDropClick;
  TNotifyEvent OnAutoFilterDropClick;
  TNotifyEvent OnPivotFilterDropClick;

  // --- Keys and typing (Corvanite.GridView.Keys.cpp) ------------------------
  void ExitToNextControl(bool AForward) override;

  // --- In-place editing (Corvanite.GridView.Editing.cpp) ---------------------
  // The editor, its completion popup and its format bar (children of the view).
  [[nodiscard]] TCorvaniteInplaceRichEdit* RichEditor() const noexcept { return FRichEdit; }
  [[nodiscard]] TCorvaniteFormulaAssistPopup& FormulaAssist() const noexcept { return *FFormulaAssist; }
  [[nodiscard]] TCorvaniteRichMiniBar* MiniBar() const noexcept { return FMiniBar; }
  // When an edit may start and the window is shown: starts an edit of the
  // active cell (unless one runs) and opens the editor with the text (the
  // cell's own when empty) and the focus; false when nothing opened.
  bool BeginInplaceEdit(std::u16string_view AInitialText, TGridEditMode AMode = TGridEditMode::emEdit);
  // Shows the formula bar's text in the cell as an unfocused preview, and ends it.
  void SyncFormulaBarPreview(std::u16string_view AText, const TRichTextRuns& ARuns, bool AHasRich);
  void EndFormulaBarPreview();
  [[nodiscard]] bool FormulaBarPreview() const noexcept { return FFormulaBarPreview; }
  void EndInplaceEdit() { CommitActiveEditor(); }
  // The controller is editing and the editor is shown.
  [[nodiscard]] bool IsEditingNow() const;
  // The shown editor's text (empty when hidden); the write raises no change event.
  [[nodiscard]] std::u16string GetEditPlainText() const;
  void SetEditPlainText(std::u16string_view AText);
  // The shown editor's own undo and redo; false when it is hidden.
  bool TryInplaceUndo();
  bool TryInplaceRedo();
  // While editing: all six font properties to the editor's selection, or to
  // the whole text when nothing is selected (the caret kept).
  void ApplyEditFont(const TCellFontInfo& AFont);
  // Validates and writes the editor's text (and a fill chosen in the format
  // bar, as a second undo step) and closes the editor; OnEditCommit, then
  // OnCellChanged. A refused value keeps the editor open with its text.
  void CommitActiveEditor();
  void CancelInplaceEdit();
  // The queued steps after an input event: the format bar over the open text
  // edit, and the edit a double click asked for (one of each pending at most).
  void ShowMiniBarNow();
  void ShowEditorNow();
  // The cell's validation rule on the text: true to commit. Refusals go to
  // OnDataValidation, else to a message box by the rule's error style.
  bool ValidateEditText(std::u16string_view AText);

  // --- Reference pointing (Corvanite.GridView.Pointing.cpp) -----------------
  // Clicking a cell would put its reference into the formula being edited.
  [[nodiscard]] bool CanPointPick() const override;
  // Arrow keys point (rather than move the caret).
  [[nodiscard]] bool CanKeyboardPoint() const;
  // Arrow keys (Qt key codes) point from the edited cell or the moving end.
  void KeyboardPoint(int AKey, Qt::KeyboardModifiers AShift);
  // Puts the reference in at the caret (ANew) or over the one put in last.
  void ApplyPointRef(std::u16string_view ARef, bool ANew);
  // The formula whose references the grid outlines follows the editor's text.
  void UpdateFormulaRefHighlights();


  // --- Drop buttons (Corvanite.GridView.DropButtons.cpp) --------------------
  // Client rectangles; the hit tests take grid coordinates.
  [[nodiscard]] QRect ValidationDropRect() const;
  [[nodiscard]] bool HitValidationDrop(int32_t AX, int32_t AY) const;
  [[nodiscard]] QRect AutoFilterDropRect(int32_t ACol) const;
  [[nodiscard]] bool HitAutoFilterDrop(int32_t AX, int32_t AY, int32_t& ACol) const;
  [[nodiscard]] QRect PivotFilterDropRect(int32_t ACol, int32_t ARow) const;
  [[nodiscard]] bool HitPivotFilterDrop(int32_t AX, int32_t AY, int32_t& ACol, int32_t& ARow) const;
  // Screen position of the button's bottom-left corner, where the owner opens its menu.
  [[nodiscard]] QPoint AutoFilterDropScreenPoint(int32_t ACol) const;
  [[nodiscard]] QPoint PivotFilterDropScreenPoint(int32_t ACol, int32_t ARow) const;
  [[nodiscard]] int32_t AutoFilterMenuCol() const noexcept { return FFilterMenuCol; }
  [[nodiscard]] int32_t PivotFilterMenuCol() const noexcept { return FPivotFilterMenuCol; }
  [[nodiscard]] int32_t PivotFilterMenuRow() const noexcept { return FPivotFilterMenuRow; }
  // A left press at the grid point on a drop button raises its event; true
  // when a button was hit (the press handling then ends).
  bool HandleDropButtonPress(int32_t AX, int32_t AY);

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  // The grid looks the same with and without the focus: no repaint (QWidget's would repaint it all).
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void inputMethodEvent(QInputMethodEvent* AEvent) override;

 private:
  // --- TQtGridViewCore's hooks ------------------------------------------------
  void SyncDpi() override;
  void GridSetCursor(Qt::CursorShape AShape) override { setCursor(AShape); }
  void GridUnsetCursor() override { unsetCursor(); }
  void GridShowHint() override;
  void GridHideHint() override;
  void GridSurfaceChanged() override { InvalidateGridClient(); }
  void GridPlaceBars(const TGridScrollBarRange& AVertical, const TGridScrollBarRange& AHorizontal) override;
  void GridScrolled(const TGridPaintedView& ABefore) override;
  bool GridDropButtonPress(float AX, float AY) override;
  void GridPointPress(const TGridHitTest& AHit, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                      bool ADouble) override;
  void GridPointDrag(const TGridHitTest& AHit) override;
  bool GridEndEditForPress() override;
  void GridOpenEditOnDoublePress() override;
  void GridOpenEditor(std::u16string_view AInitialText, TGridEditMode AMode) override;

  // Client position to grid position.
  [[nodiscard]] QPointF GridPoint(const QPointF& AClient) const;
  void SyncGridLayout(bool AUpdateScrollBars);
  void ScrollChange(TCorvaniteScrollBar* ASender);
  void ScrollGrowRequest(TCorvaniteScrollBar* ASender, int32_t AOverflow);
  // MulDiv(n, max(96, ppi), 96).
  [[nodiscard]] int32_t Scaled(int32_t AValue) const;

  // Typed text (a character or an input-method commit) opens an edit.
  void TypedText(const std::u16string& AText, char16_t ACode);

  void ShowEditor(std::u16string_view AInitialText, TGridEditMode AMode, bool AFocus);
  void HideEditor();
  void RepositionEditor();
  void PositionMiniBar();
  void PostMiniBar();
  void RichChanged();
  void RichCancel();
  void RichNavigate();
  void EditorExit();
  bool FormulaAssistKey(int& AKey, Qt::KeyboardModifiers AShift);
  void MiniBarFill();
  void RestoreEditorBackground();

  // A press (ADouble: the second press of a double click).
  void PointerPress(QMouseEvent* AEvent, bool ADouble);

  [[nodiscard]] QRect GridRectToVclRect(const TGridRect& ARect) const;
  void InvalidateGridRect(const TGridRect& ARect);
  void InvalidateGridClient();
  // After a scroll from ABefore: the painted pixels moved and the uncovered band asked for, where the
  // scroll allows it; else the grid.
  void InvalidateScrolled(const TGridPaintedView& ABefore);
  void PaintResizeGuide(QPainter& APainter);

  // Drop-button geometry shared by the auto-filter and pivot buttons.
  [[nodiscard]] QRect FilterButtonRect(const QRect& ACellRect) const;
  [[nodiscard]] QRect CellClientRect(int32_t ACol, int32_t ARow) const;
  [[nodiscard]] bool ActiveCellHasListRule() const;
  void PaintValidationButton(QPainter& APainter);
  void PaintFilterButton(QPainter& APainter, const QRect& AButton, bool AActive);
  void PaintAutoFilterButtons(QPainter& APainter);
  void PaintPivotFilterButtons(QPainter& APainter);

  TCorvaniteInplaceRichEdit* FRichEdit = nullptr;  // child widgets
  TCorvaniteRichMiniBar* FMiniBar = nullptr;
  std::unique_ptr<TCorvaniteFormulaAssistPopup> FFormulaAssist;
  TCorvaniteScrollBar* FScrollHorz = nullptr;
  TCorvaniteScrollBar* FScrollVert = nullptr;
  bool FAllowFormulaAutoComplete = true;
  QRect FGridClientRect;
  bool FSmoothDrawing = true;
  uint32_t FAutoFilterIdle = 0xF5F5F5;
  uint32_t FAutoFilterActive = 0xF2D5B5;
  uint32_t FAutoFilterBorder = 0x808080;
  uint32_t FAutoFilterGlyph = 0x222222;
  uint32_t FColor = 0xFFFFFF;
  int32_t FFilterMenuCol = 0;
  int32_t FPivotFilterMenuCol = 0;
  int32_t FPivotFilterMenuRow = 0;
  bool FSyncingLayout = false;
  bool FMiniBarShowPending = false;
  bool FEditShowPending = false;
  uint32_t FEditorBackground = 0;  // the editor's colour before a fill tinted it
  bool FEditorTinted = false;
  int32_t FPpiOverride = 0;
};

}  // namespace corvanite
