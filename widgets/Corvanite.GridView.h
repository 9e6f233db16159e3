#pragma once
// TCorvaniteGridView: the widget that shows the active sheet of a workbook
// and turns Qt input into calls on the platform-neutral TGridController. It
// divides its client area between the grid and its two owner-drawn scroll
// bars, paints through TGridRenderer on a TVclGridCanvas and then draws the
// drop buttons and the resize guide, folds repaints under an update count,
// and listens to every sheet's OnChange. Sources by concern: construction,
// layout and scrolling in Corvanite.GridView.cpp, painting and invalidation
// in .Paint.cpp, change tracking in .Changes.cpp, drop buttons in
// .DropButtons.cpp.
//
// Lengths are Qt's logical pixels. The layout lengths scale by
// MulDiv(n, max(96, ppi), 96), ppi being the screen's logical resolution or
// the override set for tests.

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string_view>

#include "Corvanite.Base.Object.h"
#include "Corvanite.Cell.h"
#include "Corvanite.DataValidation.h"
#include "Corvanite.Grid.Controller.h"
#include "Corvanite.Grid.Types.h"
#include "Corvanite.HostOptions.h"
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

class TCorvaniteGridView : public QWidget, public TObject {
 public:
  explicit TCorvaniteGridView(QWidget* AParent = nullptr);
  ~TCorvaniteGridView() override;
  TCorvaniteGridView(const TCorvaniteGridView&) = delete;
  TCorvaniteGridView& operator=(const TCorvaniteGridView&) = delete;

  // --- Construction, layout and scrolling (Corvanite.GridView.cpp) ----------
  // Null while no workbook is bound.
  [[nodiscard]] TGridController* Controller() const noexcept { return FController.get(); }
  [[nodiscard]] TWorkbook* Workbook() const noexcept { return FWorkbook; }
  // Binds the view (a fresh controller each time); the workbook is not owned
  // and must outlive the binding (the view's destructor unhooks its sheets).
  // The old workbook's sheets lose the view's change handler.
  void SetWorkbook(TWorkbook* AWorkbook);
  // Re-applies the sheet's view settings (after sheet switches and view-setting changes).
  void SyncViewSettings();
  void RefreshLayout();
  // Null is ignored; the theme is not owned and must outlive its use.
  void ApplyTheme(TCorvaniteUiTheme* ATheme);
  void UpdateScrollbars();

  // The part of the client area the grid is painted in (client minus scroll bars).
  [[nodiscard]] QRect GridClientRect() const noexcept { return FGridClientRect; }
  [[nodiscard]] TCorvaniteScrollBar* HorzScrollBar() const noexcept { return FScrollHorz; }
  [[nodiscard]] TCorvaniteScrollBar* VertScrollBar() const noexcept { return FScrollVert; }
  // The resolution the layout scales with: the override when set (above 0), else the screen's.
  [[nodiscard]] int32_t CurrentPixelsPerInch() const;
  void SetPixelsPerInchOverride(int32_t AValue);

  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool AValue) noexcept { FReadOnly = AValue; }
  [[nodiscard]] bool AllowCopy() const noexcept { return FAllowCopy; }
  void SetAllowCopy(bool AValue) noexcept { FAllowCopy = AValue; }
  [[nodiscard]] bool AllowPaste() const noexcept { return FAllowPaste; }
  void SetAllowPaste(bool AValue) noexcept { FAllowPaste = AValue; }
  [[nodiscard]] bool AllowRichTextEdit() const noexcept { return FAllowRichTextEdit; }
  void SetAllowRichTextEdit(bool AValue);
  [[nodiscard]] bool AllowFormulaAutoComplete() const noexcept { return FAllowFormulaAutoComplete; }
  void SetAllowFormulaAutoComplete(bool AValue);
  // Read from and written to the controller: emDown without one, a write without one is dropped.
  [[nodiscard]] TCorvaniteEnterMoves EnterMoves() const;
  void SetEnterMoves(TCorvaniteEnterMoves AValue);
  [[nodiscard]] TCorvaniteTabKey TabKey() const noexcept { return FTabKey; }
  void SetTabKey(TCorvaniteTabKey AValue) noexcept { FTabKey = AValue; }
  [[nodiscard]] bool ShowHorzScrollBar() const noexcept { return FShowHorzScrollBar; }
  void SetShowHorzScrollBar(bool AValue);
  [[nodiscard]] bool ShowVertScrollBar() const noexcept { return FShowVertScrollBar; }
  void SetShowVertScrollBar(bool AValue);
  [[nodiscard]] bool ExternalHorzScrollBar() const noexcept { return FExternalHorzScrollBar; }
  // The owner places the horizontal bar itself (the spreadsheet puts it in its bottom bar).
  void SetExternalHorzScrollBar(bool AValue);
  [[nodiscard]] bool CapsuleScrollBar() const noexcept { return FCapsuleScrollBar; }
  void SetCapsuleScrollBar(bool AValue);
  // Surface colours ($00BBGGRR), handed to the controller.
  [[nodiscard]] uint32_t GridLineColor() const noexcept { return FGridLineColor; }
  void SetGridLineColor(uint32_t AValue);
  [[nodiscard]] uint32_t FreezeLineColor() const noexcept { return FFreezeLineColor; }
  void SetFreezeLineColor(uint32_t AValue);
  [[nodiscard]] bool SmoothDrawing() const noexcept { return FSmoothDrawing; }
  void SetSmoothDrawing(bool AValue);
  [[nodiscard]] bool AutoRowHeight() const noexcept { return FAutoRowHeight; }
  void SetAutoRowHeight(bool AValue);
  // At 96 DPI and 100 % zoom; values below 1 store 1.
  [[nodiscard]] int32_t RowHeaderWidth() const noexcept { return FRowHeaderWidth; }
  void SetRowHeaderWidth(int32_t AValue);
  [[nodiscard]] int32_t ColHeaderHeight() const noexcept { return FColHeaderHeight; }
  void SetColHeaderHeight(int32_t AValue);
  [[nodiscard]] bool AutoRowHeaderWidth() const noexcept { return FAutoRowHeaderWidth; }
  void SetAutoRowHeaderWidth(bool AValue);
  [[nodiscard]] bool LiveRowColResize() const noexcept { return FLiveRowColResize; }
  void SetLiveRowColResize(bool AValue);

  // --- Painting and invalidation (Corvanite.GridView.Paint.cpp) -------------
  void InvalidateCell(int32_t ACol, int32_t ARow);
  void InvalidateRange(const TCellRange& ARange);
  void InvalidateFromCol(int32_t ACol);
  void InvalidateFromRow(int32_t ARow);
  void InvalidateAll();
  // Repaints are only noted while the count is held; one repaint of the grid
  // area follows the outermost EndUpdate when any was asked for.
  void BeginUpdate() noexcept { ++FUpdateLock; }
  void EndUpdate();
  [[nodiscard]] bool IsUpdating() const noexcept { return FUpdateLock > 0; }
  // After an input step that may have moved the selection: repaints the union
  // of the old and the current selection bounds (the whole grid area for
  // entire rows or columns).
  void InvalidateSelectionDelta(const TGridSelection& APrev);
  // While a row or column resize drag moves: the band from the resized line
  // on (live resize), else the grid area when the rounded guide moved.
  void UpdateResizeFeedback();
  // The copy of the selection taken before an input step.
  [[nodiscard]] const TGridSelection& PrevSelection() const noexcept { return *FPrevSelection; }
  void CapturePrevSelection();

  // --- Change tracking and events (Corvanite.GridView.Changes.cpp) ----------
  // The sheets' change handler.
  void WorksheetChanged(TObject* ASender, const TCellAddress& AAddress, const TCell& AOldCell, const TCell& ANewCell);
  // Installs the handler on every sheet of the bound workbook (after sheets were added, copied or loaded).
  void BindSheetChangeHandlers();
  void RefreshAutoRowHeights(bool AAllowShrink);
  [[nodiscard]] bool HasLastCellChange() const noexcept { return FHasLastCellChange; }
  [[nodiscard]] TCellAddress LastChangeAddress() const noexcept { return FLastChangeAddr; }
  [[nodiscard]] const TCellValue& LastOldValue() const noexcept { return FLastOldValue; }
  [[nodiscard]] const TCellValue& LastNewValue() const noexcept { return FLastNewValue; }
  // How many changes have been recorded so far (an owner tells a fresh record
  // from one it has seen, and one cell's change from many).
  [[nodiscard]] uint64_t CellChangeCount() const noexcept { return FCellChangeCount; }
  // The sheet index passed with cell and drawing events: the active one, -1 without a workbook.
  [[nodiscard]] int32_t EventSheetIndex() const noexcept;

  TNotifyEvent OnSelectionChanged;
  TNotifyEvent OnCellChanged;
  TNotifyEvent OnLayoutChanged;
  TNotifyEvent OnViewportChanged;
  TNotifyEvent OnEditTextChanged;
  TNotifyEvent OnValidationDropClick;
  TNotifyEvent OnAutoFilterDropClick;
  TNotifyEvent OnPivotFilterDropClick;
  TCorvaniteBeforeEditEvent OnBeforeEdit;
  TNotifyEvent OnEditStart;
  TNotifyEvent OnEditCommit;
  TNotifyEvent OnEditCancel;
  TCorvaniteHyperlinkClickEvent OnHyperlinkClick;
  TCorvaniteDataValidationEvent OnDataValidation;
  TCorvaniteCellClickEvent OnCellClick;
  TCorvaniteCellClickEvent OnCellDblClick;
  TCorvaniteDrawingClickEvent OnDrawingClick;

  // --- In-place editing (Corvanite.GridView.Editing.cpp) ---------------------
  // The editor, its completion popup and its format bar (children of the view).
  [[nodiscard]] TCorvaniteInplaceRichEdit* RichEditor() const noexcept { return FRichEdit; }
  [[nodiscard]] TCorvaniteFormulaAssistPopup& FormulaAssist() const noexcept { return *FFormulaAssist; }
  [[nodiscard]] TCorvaniteRichMiniBar* MiniBar() const noexcept { return FMiniBar; }
  // Starts an edit of the active cell with the text (the cell's own when
  // empty) and opens the editor over it with the focus; false when the cell
  // may not be edited.
  bool BeginInplaceEdit(std::u16string_view AInitialText, TGridEditMode AMode);
  [[nodiscard]] bool IsEditingNow() const;
  // Writes the editor's text (and a fill chosen in the format bar, as a
  // second undo step) and closes the editor; OnEditCommit, then OnCellChanged.
  void CommitActiveEditor();
  void CancelInplaceEdit();
  // Shows the format bar over the open text edit (the queued step after the editor opened).
  void ShowMiniBarNow();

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

 private:
  void SyncDpi();
  // Client position to grid position.
  [[nodiscard]] QPointF GridPoint(const QPointF& AClient) const;
  void SyncGridLayout(bool AUpdateScrollBars);
  void ScrollChange(TCorvaniteScrollBar* ASender);
  void ScrollGrowRequest(TCorvaniteScrollBar* ASender, int32_t AOverflow);
  [[nodiscard]] TWorksheet* ActiveSheet() const;
  [[nodiscard]] bool SheetRightToLeft() const;
  // MulDiv(n, max(96, ppi), 96).
  [[nodiscard]] int32_t Scaled(int32_t AValue) const;

  void HideEditor();
  void RepositionEditor();
  void RichChanged();
  void RichCancel();
  void RichNavigate();
  bool FormulaAssistKey(int& AKey, Qt::KeyboardModifiers AShift);
  void MiniBarFill();

  [[nodiscard]] QRect GridRectToVclRect(const TGridRect& ARect) const;
  void InvalidateGridRect(const TGridRect& ARect);
  void InvalidateGridClient();
  void PaintResizeGuide(QPainter& APainter);

  // Drop-button geometry shared by the auto-filter and pivot buttons.
  [[nodiscard]] QRect FilterButtonRect(const QRect& ACellRect) const;
  [[nodiscard]] QRect CellClientRect(int32_t ACol, int32_t ARow) const;
  [[nodiscard]] bool ActiveCellHasListRule() const;
  void PaintValidationButton(QPainter& APainter);
  void PaintFilterButton(QPainter& APainter, const QRect& AButton, bool AActive);
  void PaintAutoFilterButtons(QPainter& APainter);
  void PaintPivotFilterButtons(QPainter& APainter);

  std::unique_ptr<TGridController> FController;
  TWorkbook* FWorkbook = nullptr;
  TCorvaniteInplaceRichEdit* FRichEdit = nullptr;  // child widgets
  TCorvaniteRichMiniBar* FMiniBar = nullptr;
  std::unique_ptr<TCorvaniteFormulaAssistPopup> FFormulaAssist;
  TCorvaniteScrollBar* FScrollHorz = nullptr;
  TCorvaniteScrollBar* FScrollVert = nullptr;
  std::unique_ptr<TGridSelection> FPrevSelection;
  bool FReadOnly = false;
  bool FAllowCopy = true;
  bool FAllowPaste = true;
  bool FAllowRichTextEdit = true;
  bool FAllowFormulaAutoComplete = true;
  TCorvaniteTabKey FTabKey = tkNextCell;
  bool FUpdatingScroll = false;
  int32_t FUpdateLock = 0;
  bool FPaintPending = false;
  QRect FGridClientRect;
  bool FShowHorzScrollBar = true;
  bool FShowVertScrollBar = true;
  bool FExternalHorzScrollBar = false;
  bool FCapsuleScrollBar = true;
  uint32_t FGridLineColor = 0xD0D0D0;
  uint32_t FFreezeLineColor = 0x808080;
  bool FSmoothDrawing = true;
  bool FAutoRowHeight = true;
  int32_t FRowHeaderWidth = 40;
  int32_t FColHeaderHeight = 22;
  bool FAutoRowHeaderWidth = true;
  bool FLiveRowColResize = true;
  int32_t FLastResizeGuide = -1;
  uint32_t FAutoFilterIdle = 0xF5F5F5;
  uint32_t FAutoFilterActive = 0xF2D5B5;
  uint32_t FAutoFilterBorder = 0x808080;
  uint32_t FAutoFilterGlyph = 0x222222;
  uint32_t FColor = 0xFFFFFF;
  int32_t FFilterMenuCol = 0;
  int32_t FPivotFilterMenuCol = 0;
  int32_t FPivotFilterMenuRow = 0;
  TCellAddress FLastChangeAddr;
  TCellValue FLastOldValue;
  TCellValue FLastNewValue;
  bool FHasLastCellChange = false;
  uint64_t FCellChangeCount = 0;
  QTimer* FSelectScrollTimer = nullptr;  // child object
  bool FSyncingLayout = false;
  bool FCommitting = false;
  bool FOpeningEditor = false;
  bool FMiniBarShowPending = false;
  bool FEditShowPending = false;
  bool FPendingFill = false;
  uint32_t FPendingFillColor = 0;
  int32_t FPpiOverride = 0;
};

}  // namespace corvanite
