// Grid view core: pointer input handed to the controller in grid coordinates
// (rounded to whole pixels where the controller takes them), with the
// cursors, capture, repaints and events that follow each press, move and
// release: drop buttons and reference pointing first, an open edit ended,
// borders resized and auto-fitted, drawings clicked and edited, the 60-ms
// auto-scroll while a drag rests outside the data, note and link hovers.
// Links are offered through OnHyperlinkClick; the view never opens one.
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Drawing.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Grid.ViewRules.h"
#include "Corvanite.Grid.Viewport.h"
#include "Corvanite.Qt.DrawingEdit.h"
#include "Corvanite.Qt.GridView.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

float GridViewSnap(float AValue) { return static_cast<float>(RoundToInt(AValue)); }

TCorvaniteShiftState GridViewShiftState(Qt::KeyboardModifiers AModifiers, Qt::MouseButton AButton, bool ADouble) {
  TCorvaniteShiftState shift = 0;
  if (AModifiers & Qt::ShiftModifier) shift |= ssShift;
  if (AModifiers & Qt::AltModifier) shift |= ssAlt;
  if (AModifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (AButton == Qt::LeftButton) shift |= ssLeft;
  if (AButton == Qt::RightButton) shift |= ssRight;
  if (AButton == Qt::MiddleButton) shift |= ssMiddle;
  if (ADouble) shift |= ssDouble;
  return shift;
}

TCorvaniteMouseButton GridViewButton(Qt::MouseButton AButton) {
  switch (AButton) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

bool GridViewIsOutlineArea(TGridHitArea AArea) {
  return AArea == haRowOutline || AArea == haRowOutlineLevel || AArea == haColOutline || AArea == haColOutlineLevel;
}

Qt::CursorShape GridViewHandleCursor(TDrawingResizeHandle AHandle, bool AOnHandle) {
  switch (AHandle) {
    case drhNW:
    case drhSE: return Qt::SizeFDiagCursor;
    case drhN:
    case drhS: return Qt::SizeVerCursor;
    case drhNE:
    case drhSW: return Qt::SizeBDiagCursor;
    case drhE:
    case drhW: return Qt::SizeHorCursor;
    case drhNone: break;
  }
  return AOnHandle ? Qt::SizeFDiagCursor : Qt::SizeAllCursor;
}

}  // namespace

bool TQtGridViewCore::GridDropButtonPress(float, float) { return false; }

void TQtGridViewCore::FireCellPointer(int32_t ACol, int32_t ARow, Qt::MouseButton AButton,
                                      Qt::KeyboardModifiers AShift, bool ADouble) {
  const TCorvaniteCellClickEvent& event = ADouble ? OnCellDblClick : OnCellClick;
  if (event)
    event(this, EventSheetIndex(), ACol, ARow, GridViewButton(AButton), GridViewShiftState(AShift, AButton, ADouble));
}

bool TQtGridViewCore::FireDrawingClick(int32_t AIndex, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift,
                                       bool ADouble) {
  if (!OnDrawingClick) return true;
  TWorksheet* sheet = ActiveSheet();
  TSheetDrawing* drawing = sheet != nullptr && AIndex >= 0 && AIndex < sheet->Drawings().Count()
                               ? sheet->Drawings().GetItem(AIndex)
                               : nullptr;
  bool allow = true;
  OnDrawingClick(this, EventSheetIndex(), AIndex, drawing, GridViewButton(AButton),
                 GridViewShiftState(AShift, AButton, ADouble), allow);
  return allow;
}

void TQtGridViewCore::GridPointerPress(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, bool ADouble, float AX,
                                       float AY) {
  if (FController == nullptr) return;
  const float rx = GridViewSnap(AX), ry = GridViewSnap(AY);
  const bool left = AButton == Qt::LeftButton;
  if (left && GridDropButtonPress(AX, AY)) return;
  if (left && CanPointPick()) {
    const TGridHitTest hit = FController->HitTest(rx, ry);
    if (hit.Area == haCell) {
      GridPointPress(hit, AButton, AShift, ADouble);
      return;
    }
  }
  if (!GridEndEditForPress()) return;
  CapturePrevSelection();
  const bool wasResizing = FController->IsResizing();
  const TGridHitTest hit = FController->HitTest(rx, ry);
  if (FReadOnly && hit.Area == haFillHandle) return;
  const int32_t drawingBefore = FController->SelectedDrawingIndex();
  if (AButton == Qt::RightButton && FController->TryRightClickInSelection(hit)) {
    InvalidateSelectionDelta(*FPrevSelection);
    if (hit.Area == haCell) FireCellPointer(hit.Col, hit.Row, AButton, AShift, ADouble);
    if (OnSelectionChanged) OnSelectionChanged(this);
    return;
  }
  if (left && ADouble && (hit.Area == haColResize || hit.Area == haRowResize)) {
    if (hit.Area == haColResize) {
      if (const int32_t first = FController->AutoFitColumn(hit.Col); first > 0) {
        UpdateScrollbars();
        if (OnLayoutChanged) OnLayoutChanged(this);
        InvalidateFromCol(first);
      }
    } else if (FController->AutoFitRow(hit.Row)) {
      UpdateScrollbars();
      if (OnLayoutChanged) OnLayoutChanged(this);
      InvalidateFromRow(hit.Row);
    }
    return;
  }
  const bool onDrawing = hit.Area == haDrawing || hit.Area == haDrawingResize;
  if (onDrawing && !FireDrawingClick(hit.DrawingIndex, AButton, AShift, ADouble)) return;
  FController->ResetAutoScrollThrottle();
  FController->MouseDown(rx, ry, KeyMask(AShift));
  if (GridViewIsOutlineArea(hit.Area)) {
    SyncDpi();
    UpdateScrollbars();
    InvalidateAll();
    return;
  }
  if (!onDrawing) {
    if (FController->SelectedDrawingIndex() != drawingBefore) InvalidateAll();
    if (FController->IsResizing()) {
      FLastResizeGuide = -1;
      GridSetCursor(FController->ResizeKind() == rkCol ? Qt::SizeHorCursor : Qt::SizeVerCursor);
      if (!FLiveRowColResize) UpdateResizeFeedback();
    } else if (FController->IsFillDragging()) {
      GridSetCursor(Qt::CrossCursor);
      GridCapturePointer();
    } else if (FController->IsHeaderDragging()) {
      GridSetCursor(Qt::SizeAllCursor);
      GridCapturePointer();
    } else {
      if (FController->IsSelectionDragging()) GridCapturePointer();
      if (!wasResizing) {
        InvalidateSelectionDelta(*FPrevSelection);
        if (OnSelectionChanged) OnSelectionChanged(this);
      }
      if (hit.Area == haCell) {
        if (left) TryHyperlinkAt(hit.Col, hit.Row);
        FireCellPointer(hit.Col, hit.Row, AButton, AShift, ADouble);
        if (left && ADouble && CanStartEdit() && FController->HitTest(rx, ry).Area == haCell)
          GridOpenEditOnDoublePress();
      }
    }
    return;
  }
  InvalidateAll();
  if (!ADouble) {
    if (FController->IsDrawingDragging()) {
      GridCapturePointer();
      GridSetCursor(GridViewHandleCursor(FController->DrawingResizeHandle(), hit.Area == haDrawingResize));
    }
  } else {
    FController->CancelDrawingDrag();
    GridReleasePointer();
    GridUnsetCursor();
  }
  if (FController->SelectedDrawingIndex() != drawingBefore && OnSelectionChanged) OnSelectionChanged(this);
}

bool TQtGridViewCore::ApplyControllerMouseMove(float AX, float AY, Qt::KeyboardModifiers AShift) {
  if (FController == nullptr) return false;
  CapturePrevSelection();
  const TGridViewport& viewport = FController->Viewport();
  const float sx = viewport.ScrollX(), sy = viewport.ScrollY();
  FController->MouseMove(GridViewSnap(AX), GridViewSnap(AY), KeyMask(AShift));
  const bool scrolled = std::fabs(viewport.ScrollX() - sx) > 0.5f || std::fabs(viewport.ScrollY() - sy) > 0.5f;
  const bool changed = !FController->Selection().SameAs(FPrevSelection.get());
  if (scrolled) {
    UpdateScrollbars();
    InvalidateAll();
    if (OnViewportChanged) OnViewportChanged(this);
  } else if (changed) {
    InvalidateSelectionDelta(*FPrevSelection);
  }
  if (changed && OnSelectionChanged) OnSelectionChanged(this);
  return scrolled || changed;
}

void TQtGridViewCore::UpdateSelectScrollTimer(float AX, float AY, Qt::KeyboardModifiers AShift, bool ALeftHeld) {
  FLastGridMouseX = AX;
  FLastGridMouseY = AY;
  FLastGridMouseShift = AShift;
  if (FController != nullptr && ALeftHeld && (FController->IsSelectionDragging() || FController->IsFillDragging())) {
    if (!FSelectScrollTimer.isActive()) FSelectScrollTimer.start();
  } else {
    StopSelectScrollTimer();
  }
}

void TQtGridViewCore::SelectScrollTimerTick() {
  if (FController == nullptr || !(FController->IsSelectionDragging() || FController->IsFillDragging())) {
    StopSelectScrollTimer();
    return;
  }
  // Each tick is a step of its own: the timer keeps the 60-ms pace.
  FController->ResetAutoScrollThrottle();
  ApplyControllerMouseMove(FLastGridMouseX, FLastGridMouseY, FLastGridMouseShift);
}

void TQtGridViewCore::GridPointerMove(bool ALeftHeld, Qt::KeyboardModifiers AShift, float AX, float AY) {
  if (FController == nullptr) return;
  const float rx = GridViewSnap(AX), ry = GridViewSnap(AY);
  const uint32_t keys = KeyMask(AShift);
  if (ALeftHeld && FController->IsPointMode()) {
    GridPointDrag(FController->HitTest(rx, ry));
    return;
  }
  if (FController->IsDrawingDragging()) {
    FController->MouseMove(rx, ry, keys);
    InvalidateAll();
    return;
  }
  if (FController->IsFillDragging()) {
    GridSetCursor(Qt::CrossCursor);
    UpdateSelectScrollTimer(AX, AY, AShift, ALeftHeld);
    ApplyControllerMouseMove(AX, AY, AShift);
    return;
  }
  if (FController->IsHeaderDragging()) {
    GridSetCursor(Qt::SizeAllCursor);
    FController->MouseMove(rx, ry, keys);
    if (FController->IsHeaderReordering()) {
      const int32_t guide = RoundToInt(FController->HeaderDragGuidePos());
      if (guide != FLastResizeGuide) {
        FLastResizeGuide = guide;
        InvalidateAll();
      }
    }
    return;
  }
  const TGridHitTest hit = FController->HitTest(rx, ry);
  // A hidden note shows as its box while the pointer rests on its cell.
  if (FController->UpdateNoteHover(rx, ry)) InvalidateAll();
  if (FController->IsResizing()) {
    if (FController->ResizeKind() == rkCol)
      FController->UpdateColResize(AX);
    else
      FController->UpdateRowResize(AY);
    UpdateResizeFeedback();
    return;
  }
  std::u16string target;
  switch (hit.Area) {
    case haCell:
      if (FindHyperlinkTarget(hit.Col, hit.Row, target)) {
        GridSetCursor(Qt::PointingHandCursor);
        UpdateHyperlinkHover(hit.Col, hit.Row, target);
      } else {
        GridUnsetCursor();
        ClearHyperlinkHover();
      }
      break;
    case haColHeader:
    case haRowHeader: {
      const bool rows = hit.Area == haRowHeader;
      if (FController->AllowDragMove() && FController->HeaderIndexSelectedForMove(rows, rows ? hit.Row : hit.Col))
        GridSetCursor(Qt::SizeAllCursor);
      else
        GridUnsetCursor();
      break;
    }
    case haColResize: GridSetCursor(Qt::SizeHorCursor); break;
    case haRowResize: GridSetCursor(Qt::SizeVerCursor); break;
    case haDrawing: GridSetCursor(Qt::SizeAllCursor); break;
    case haDrawingResize: GridSetCursor(GridViewHandleCursor(hit.ResizeHandle, true)); break;
    case haFillHandle: GridSetCursor(Qt::CrossCursor); break;
    default: GridUnsetCursor(); break;
  }
  if (hit.Area != haCell) ClearHyperlinkHover();
  if (ALeftHeld) {
    UpdateSelectScrollTimer(AX, AY, AShift, true);
    ApplyControllerMouseMove(AX, AY, AShift);
  } else {
    StopSelectScrollTimer();
  }
}

void TQtGridViewCore::GridPointerRelease(Qt::KeyboardModifiers AShift, float AX, float AY) {
  if (FController == nullptr) return;
  const TGridResizeKind resizeKind = FController->ResizeKind();
  const int32_t resizeIndex = FController->ResizeIndex();
  const bool drawingDrag = FController->IsDrawingDragging();
  const bool fillDrag = FController->IsFillDragging();
  const bool headerDrag = FController->IsHeaderDragging();
  FController->MouseUp(GridViewSnap(AX), GridViewSnap(AY), KeyMask(AShift));
  StopSelectScrollTimer();
  GridReleasePointer();
  if (headerDrag || fillDrag || drawingDrag) {
    GridUnsetCursor();
    FLastResizeGuide = -1;
    InvalidateAll();
    if (!drawingDrag && OnSelectionChanged) OnSelectionChanged(this);
    if (!headerDrag && OnCellChanged) OnCellChanged(this);
    return;
  }
  if (resizeKind == rkNone) {
    if (!FController->Selection().SameAs(FPrevSelection.get())) {
      InvalidateSelectionDelta(*FPrevSelection);
      if (OnSelectionChanged) OnSelectionChanged(this);
    }
    return;
  }
  GridUnsetCursor();
  FLastResizeGuide = -1;
  UpdateScrollbars();
  if (OnLayoutChanged) OnLayoutChanged(this);
  if (resizeKind == rkCol)
    InvalidateFromCol(resizeIndex);
  else
    InvalidateFromRow(resizeIndex);
}

void TQtGridViewCore::GridDoubleClick(float AX, float AY) {
  if (FController == nullptr) return;
  if (FController->IsDrawingDragging()) {
    FController->CancelDrawingDrag();
    GridReleasePointer();
    GridUnsetCursor();
    InvalidateAll();
  }
  // At the event's own position, not rounded.
  const TGridHitTest hit = FController->HitTest(AX, AY);
  const int32_t selected = FController->SelectedDrawingIndex();
  if (selected < 0 || (hit.Area != haDrawing && hit.Area != haDrawingResize)) return;
  if (hit.DrawingIndex >= 0 && hit.DrawingIndex != selected) return;
  TWorksheet* sheet = ActiveSheet();
  if (sheet == nullptr || selected >= sheet->Drawings().Count()) return;
  const TChartElementKind element = FController->SelectedChartElement();
  if (element == cekTitle || element == cekLegend || sheet->Drawings().GetItem(selected)->Kind != sdkChart)
    EditSelectedDrawing();
  FController->CancelDrawingDrag();
  GridReleasePointer();
  GridUnsetCursor();
}

void TQtGridViewCore::EditSelectedDrawing() {
  if (FReadOnly || FController == nullptr || FWorkbook == nullptr) return;
  TWorksheet* sheet = ActiveSheet();
  const int32_t index = FController->SelectedDrawingIndex();
  if (sheet == nullptr || index < 0 || index >= sheet->Drawings().Count()) return;
  const bool chart = sheet->Drawings().GetItem(index)->Kind == sdkChart;
  if (chart && FController->SelectedChartElement() == cekLegend) {
    GridStepChartLegend(*FWorkbook, FWorkbook->ActiveSheetIndex(), index);
    InvalidateAll();
    return;
  }
  if (chart && !FChartAnyElementEditsTitle && FController->SelectedChartElement() != cekTitle) return;
  if (!QtEditDrawingTitle(*FWorkbook, FWorkbook->ActiveSheetIndex(), index)) return;
  InvalidateAll();
  if (OnCellChanged) OnCellChanged(this);
}

void TQtGridViewCore::GridPointerLeave() {
  ClearHyperlinkHover();
  if (FController != nullptr && FController->ClearNoteHover()) InvalidateAll();
  GridUnsetCursor();
}

// --- Hyperlinks ---------------------------------------------------------------

bool TQtGridViewCore::FindHyperlinkTarget(int32_t ACol, int32_t ARow, std::u16string& ATarget) const {
  ATarget.clear();
  TWorksheet* sheet = ActiveSheet();
  if (FController == nullptr || sheet == nullptr) return false;
  FController->ResolveMergeAnchor(ACol, ARow);
  return sheet->FindHyperlink(ACol, ARow, ATarget);
}

void TQtGridViewCore::UpdateHyperlinkHover(int32_t ACol, int32_t ARow, const std::u16string& ATarget) {
  std::u16string shown(TrimView(ATarget));
  if (!shown.empty() && shown.front() == u'#') shown = std::u16string(TrimView(std::u16string_view(shown).substr(1)));
  if (shown.empty()) {
    ClearHyperlinkHover();
    return;
  }
  const QString hint = QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
  if (FHoverLinkCell.Col == ACol && FHoverLinkCell.Row == ARow && FHint == hint) return;
  FHoverLinkCell = TCellAddress{ACol, ARow};
  FHint = hint;
  GridShowHint();
}

void TQtGridViewCore::ClearHyperlinkHover() {
  if (FHoverLinkCell.Col < 0 && FHint.isEmpty()) return;
  FHoverLinkCell = TCellAddress{-1, -1};
  FHint.clear();
  GridHideHint();
}

bool TQtGridViewCore::TryHyperlinkAt(int32_t ACol, int32_t ARow) {
  std::u16string target;
  if (!OnHyperlinkClick || !FindHyperlinkTarget(ACol, ARow, target)) return false;
  bool handled = false;
  OnHyperlinkClick(this, target, handled);
  return handled;
}

}  // namespace corvanite
