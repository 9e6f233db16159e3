// Spreadsheet control: construction and shutdown, the option objects kept in
// step with the option set and the sheet's view flags, the properties and the
// permission checks.
#include "Corvanite.Spreadsheet.h"

#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.SpreadsheetProperties.h"
#include "Corvanite.Qt.SpreadsheetFiles.h"
#include "Corvanite.GridView.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.SheetTabs.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using TVclProps = TCorvaniteSpreadsheetProperties<TCorvanite>;

}  // namespace

namespace {

constexpr int kRtdIntervalMs = 1000;
constexpr uint32_t kTipBackground = 0xE1FFFF;

}  // namespace

TCorvanite::TCorvanite(QWidget* AParent)
    : QWidget(AParent), FFormulaBarFont(QStringLiteral("Segoe UI"), 9), FSheetTabFont(QStringLiteral("Segoe UI"), 9) {
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(600, 400);
  // Option objects, fonts and their handlers.
  FBehavior = std::make_unique<TCorvaniteBehaviorOptions>(this);
  FViewOptions = std::make_unique<TCorvaniteViewOptions>(this);
  FAppearance = std::make_unique<TCorvaniteUiTheme>(this);
  FProtection = std::make_unique<TCorvaniteProtectionOptions>(this);
  FTabBar = std::make_unique<TCorvaniteTabBarOptions>(this);
  FBehavior->OnChanged = [this](TObject*) { BehaviorChanged(); };
  FViewOptions->OnChanged = [this](TObject*) { ViewOptionsChanged(); };
  FAppearance->OnChanged = [this](TObject*) { AppearanceChanged(); };
  FProtection->OnChanged = [this](TObject*) { ProtectionChanged(); };
  FTabBar->OnChanged = [this](TObject*) { TabBarChanged(); };
  // The workbook and what works on it.
  FWorkbook = std::make_unique<TWorkbook>();
  FWorkbook->OnModified = [this](TObject*) { WorkbookModified(); };
  FWorkbook->UndoManager().OnChanged = [this](TObject*) { HistoryChanged(); };
  FNamedRanges = std::make_unique<TCorvaniteNamedRanges>(FWorkbook.get());
  FEvaluator = std::make_unique<TFormulaEvaluator>(FWorkbook.get());
  FRtdTimer = new QTimer(this);
  FRtdTimer->setInterval(kRtdIntervalMs);
  QObject::connect(FRtdTimer, &QTimer::timeout, this, [this] { RtdTimerTick(); });
  FRtdTimer->start();
  // The children, top to bottom.
  FFormulaBar = new TCorvaniteFormulaBar(this);
  FBottomBar = new QWidget(this);
  FBottomBar->setAutoFillBackground(true);
  FTabStripAuto = true;
  FSheetTabs = new TCorvaniteSheetTabs(FBottomBar);
  FSheetTabs->resize(FTabStripWidth, FSheetTabs->height());
  FSheetTabs->OnSheetChanged = [this](TObject*) { SheetTabChanged(); };
  FSheetTabs->OnSheetTabClick = [this](TObject*, int32_t AIndex) { SheetTabClick(AIndex); };
  FSheetTabs->OnNewSheet = [this](TObject*) { NewSheetClick(); };
  FSheetTabs->OnSheetTabDoubleClick = [this](TObject*, int32_t AIndex) { SheetTabDoubleClick(AIndex); };
  FSheetTabs->OnSheetTabMenu = [this](TObject*, int32_t AIndex, const QPoint& AGlobal) { SheetTabMenu(AIndex, AGlobal); };
  FTabSplitter = new TCorvaniteTabSplitter(FBottomBar);
  FTabSplitter->ResizeControl = FSheetTabs;
  FTabSplitter->OnMoved = [this](TObject*) { TabStripMoved(); };
  FGridView = new TCorvaniteGridView(this);
  FGridView->SetWorkbook(FWorkbook.get());
  WireGridView();
  FGridView->SetAllowCopy(FBehavior->AllowCopy());
  FGridView->SetAllowPaste(FBehavior->AllowPaste());
  FGridView->SetAllowRichTextEdit(FBehavior->AllowRichTextEdit());
  FGridView->SetAllowFormulaAutoComplete(FBehavior->FormulaAutoComplete());
  if (TGridController* controller = FGridView->Controller()) {
    CorvaniteForwardControllerEvents(*controller, this);
    controller->SetEnterMoves(FBehavior->EnterMoves());
    FGridView->SetTabKey(FBehavior->TabKey());
    controller->SetAllowFillHandle(FBehavior->AllowDragFill());
    controller->SetAllowDragMove(FBehavior->AllowDragMove());
  }
  auto* tip = new QFrame(FGridView);
  tip->setFrameShape(QFrame::Box);
  tip->setAutoFillBackground(true);
  tip->setFocusPolicy(Qt::NoFocus);
  tip->hide();
  FTipPanel = tip;
  FTipLabel = new QLabel(FTipPanel);
  FTipLabel->setWordWrap(true);
  FTipLabel->setAttribute(Qt::WA_TranslucentBackground);
  QPalette tipPalette = FTipPanel->palette();
  tipPalette.setColor(QPalette::Window, vclcanvas::ToQColor(kTipBackground));
  FTipPanel->setPalette(tipPalette);
  FFormulaBar->OnCancelled = [this](TObject*) { FormulaBarCancelled(); };
  FFormulaBar->Link(FWorkbook.get(), FGridView->Controller());
  FFormulaBar->OnFormulaEdited = [this](TObject*) { FormulaEdited(); };
  FFormulaBar->OnTextChanged = [this](TObject*) { FormulaBarTextChanged(); };
  // The bar obeys what the cell's editor obeys: the permissions, the host's veto, the validation.
  FFormulaBar->OnCanEdit = [this](TObject*, int32_t ACol, int32_t ARow) {
    if (FDestroying || !CanModifyContent()) return false;
    bool allowed = true;
    if (FOnBeforeEdit) FOnBeforeEdit(this, ACol, ARow, allowed);
    return allowed;
  };
  FFormulaBar->OnValidate = [this](TObject*, int32_t, int32_t, const std::u16string& AText) {
    return FGridView->ValidateEditText(AText);
  };
  FValidationPopup = new QMenu(this);
  FAutoFilterPopup = new QMenu(this);
  FPivotFilterPopup = new QMenu(this);
  FSheetTabs->Link(FWorkbook.get());
  BehaviorChanged();
  ViewOptionsChanged();
  AppearanceChanged();
  TabBarChanged();
  ApplyChromeFonts();
  ApplyEffectiveReadOnly();
  // What a host form's loading would run last.
  ApplyLoadedProperties();
  LayoutChildren();
  FGridView->SyncViewSettings();
}

TCorvanite::~TCorvanite() {
  FDestroying = true;
  FRtdTimer->stop();
  // An open edit is dropped, not written: the children go first (their focus
  // changes may still reach the handlers, which see the destroying state),
  // and only then the workbook and the evaluator.
  if (FGridView->IsEditingNow()) FGridView->CancelInplaceEdit();
  if (QWidget* focused = focusWidget(); focused != nullptr && isAncestorOf(focused)) focused->clearFocus();
  delete FGridView;
  FGridView = nullptr;
  FTipPanel = nullptr;
  FTipLabel = nullptr;
  delete FFormulaBar;
  FFormulaBar = nullptr;
  delete FBottomBar;
  FBottomBar = nullptr;
  FSheetTabs = nullptr;
  FTabSplitter = nullptr;
  FNamedRanges.reset();
  FTabBar.reset();
  FProtection.reset();
  FAppearance.reset();
  FViewOptions.reset();
  FBehavior.reset();
  FEvaluator.reset();
  FWorkbook->OnModified = nullptr;
  FWorkbook->UndoManager().OnChanged = nullptr;
  FWorkbook.reset();
}

void TCorvanite::WireGridView() {
  TCorvaniteGridView* v = FGridView;
  v->OnSelectionChanged = [this](TObject*) { GridSelectionChanged(); };
  v->OnCellChanged = [this](TObject*) { GridCellChanged(); };
  v->OnShortcutKey = [this](int AKey, Qt::KeyboardModifiers AModifiers) { return ShortcutKey(AKey, AModifiers); };
  v->Controller()->OnFillRefused = [](TObject*, TCorvaniteFillRefusal AWhy) { CorvaniteReportFillRefusal(AWhy); };
  v->OnLayoutChanged = [this](TObject*) { GridLayoutChanged(); };
  v->OnViewportChanged = [this](TObject*) { GridViewportChanged(); };
  v->OnEditTextChanged = [this](TObject*) { GridEditTextChanged(); };
  // The drop-down menus are the commands' (they open them from these events).
  v->OnValidationDropClick = [this](TObject*) { ValidationDropClick(); };
  v->OnAutoFilterDropClick = [this](TObject*) { AutoFilterDropClick(); };
  v->OnPivotFilterDropClick = [this](TObject*) { PivotFilterDropClick(); };
  v->OnEditStart = [this](TObject*) {
    if (!FDestroying && OnEditStart) OnEditStart(this);
  };
  v->OnEditCommit = [this](TObject*) {
    if (!FDestroying && OnEditCommit) OnEditCommit(this);
  };
  v->OnEditCancel = [this](TObject*) {
    if (!FDestroying && OnEditCancel) OnEditCancel(this);
  };
  v->OnBeforeEdit = [this](TObject*, int32_t ACol, int32_t ARow, bool& AAllowed) {
    if (FOnBeforeEdit) FOnBeforeEdit(this, ACol, ARow, AAllowed);
  };
  v->OnHyperlinkClick = [this](TObject*, const std::u16string& ATarget, bool& AHandled) {
    GridHyperlinkClick(ATarget, AHandled);
  };
  v->OnCellClick = [this](TObject*, int32_t ASheet, int32_t ACol, int32_t ARow, TCorvaniteMouseButton AButton,
                          TCorvaniteShiftState AShift) {
    if (OnCellClick) OnCellClick(this, ASheet, ACol, ARow, AButton, AShift);
  };
  v->OnCellDblClick = [this](TObject*, int32_t ASheet, int32_t ACol, int32_t ARow, TCorvaniteMouseButton AButton,
                             TCorvaniteShiftState AShift) {
    if (OnCellDblClick) OnCellDblClick(this, ASheet, ACol, ARow, AButton, AShift);
  };
  v->OnDrawingClick = [this](TObject*, int32_t ASheet, int32_t AIndex, TSheetDrawing* ADrawing,
                             TCorvaniteMouseButton AButton, TCorvaniteShiftState AShift, bool& AAllow) {
    if (OnDrawingClick) OnDrawingClick(this, ASheet, AIndex, ADrawing, AButton, AShift, AAllow);
  };
  v->OnDataValidation = [this](TObject*, int32_t ACol, int32_t ARow, const std::u16string& AValue,
                               const TDataValidationRule& ARule, const std::u16string& ATitle,
                               const std::u16string& AMessage, TDataValidationErrorStyle AStyle, bool& AAccept,
                               bool& AHandled) {
    if (OnDataValidation) OnDataValidation(this, ACol, ARow, AValue, ARule, ATitle, AMessage, AStyle, AAccept, AHandled);
  };
}

TGridController* TCorvanite::Controller() const { return FGridView != nullptr ? FGridView->Controller() : nullptr; }

TGridSelection* TCorvanite::Selection() const {
  TGridController* c = Controller();
  return c != nullptr ? &c->Selection() : nullptr;
}

TWorksheet* TCorvanite::ActiveSheet() const { return FWorkbook != nullptr ? FWorkbook->ActiveSheet() : nullptr; }

int32_t TCorvanite::SheetCount() const { return FWorkbook != nullptr ? FWorkbook->SheetCount() : 0; }

int32_t TCorvanite::Scaled(int32_t AValue) const {
  return MulDiv(AValue, std::max(96, CurrentPixelsPerInch()), 96);
}

void TCorvanite::NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                                 const std::vector<std::u16string>& ATopics) {
  if (FEvaluator != nullptr) FEvaluator->NotifyRtdUpdate(AProgId, AServer, ATopics);
}

// --- Window and focus ---------------------------------------------------------

void TCorvanite::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  LayoutChildren();
}

void TCorvanite::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  // A screen of another density since the last look rescales the layout lengths.
  const int32_t ppi = CurrentPixelsPerInch();
  if (FLastPpi > 0 && ppi != FLastPpi) ChangeScale(ppi, FLastPpi);
  FLastPpi = ppi;
  FSheetTabs->RefreshTabs();
  LayoutChildren();
  FFormulaBar->RefreshLayout();
  FGridView->SyncViewSettings();
}

void TCorvanite::focusInEvent(QFocusEvent* AEvent) {
  QWidget::focusInEvent(AEvent);
  if (FGridView != nullptr && FGridView->isEnabled() && FGridView->isVisible() && !FGridView->hasFocus())
    FGridView->setFocus(AEvent->reason());
}

void TCorvanite::changeEvent(QEvent* AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::LayoutDirectionChange) BidiModeChanged();
}

void TCorvanite::BidiModeChanged() {
  if (FFormulaBar == nullptr) return;
  FFormulaBar->setLayoutDirection(layoutDirection());
  FFormulaBar->RefreshLayout();
  FSheetTabs->setLayoutDirection(layoutDirection());
  FSheetTabs->RefreshTabs();
  FGridView->InvalidateAll();
}

// --- Option objects -----------------------------------------------------------

void TCorvanite::BehaviorChanged() {
  if (FSyncingOptions) return;
  if (FWorkbook != nullptr) {
    FWorkbook->UndoManager().SetEnabled(FBehavior->HistoryEnabled());
    FWorkbook->UndoManager().SetMaxLevels(FBehavior->HistoryLimit());
  }
  if (FGridView != nullptr) {
    FGridView->SetEnterMoves(FBehavior->EnterMoves());
    FGridView->SetTabKey(FBehavior->TabKey());
    FGridView->SetAllowCopy(FBehavior->AllowCopy());
    FGridView->SetAllowPaste(FBehavior->AllowPaste());
    FGridView->SetAllowRichTextEdit(FBehavior->AllowRichTextEdit());
    FGridView->SetAllowFormulaAutoComplete(FBehavior->FormulaAutoComplete());
    if (TGridController* c = FGridView->Controller()) {
      c->SetAllowFillHandle(FBehavior->AllowDragFill());
      c->SetAllowDragMove(FBehavior->AllowDragMove() && CanModifyContent());
    }
    ApplyEffectiveReadOnly();
  }
  const TScopedValue<bool> guard(FSyncingOptions, true);
  TCorvaniteOptionSet options = FOptions & static_cast<TCorvaniteOptionSet>(~CorvaniteOptionBit(soReadOnly));
  if (!FBehavior->AllowEdit()) options |= CorvaniteOptionBit(soReadOnly);
  SetOptions(options);
}

void TCorvanite::ViewOptionsChanged() {
  if (FSyncingOptions) return;
  if (TWorksheet* sheet = ActiveSheet()) CorvaniteApplyViewOptionsToSheet(*sheet, *FViewOptions);
  if (FGridView != nullptr) {
    FGridView->SetShowHorzScrollBar(FViewOptions->HorzScrollBar());
    FGridView->SetShowVertScrollBar(FViewOptions->VertScrollBar());
    FGridView->SetCapsuleScrollBar(FViewOptions->CapsuleScrollBar());
    FGridView->SetGridLineColor(FViewOptions->GridLineColor());
    FGridView->SetFreezeLineColor(FViewOptions->FreezeLineColor());
    FGridView->SetSmoothDrawing(FViewOptions->SmoothDrawing());
    FGridView->SetAutoRowHeight(FViewOptions->AutoRowHeight());
    FGridView->SetRowHeaderWidth(FViewOptions->RowHeaderWidth());
    FGridView->SetAutoRowHeaderWidth(FViewOptions->AutoRowHeaderWidth());
    FGridView->SetColHeaderHeight(FViewOptions->ColHeaderHeight());
    FGridView->SetLiveRowColResize(FViewOptions->LiveRowColResize());
  }
  LayoutChildren();
  {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    TCorvaniteOptionSet options = FOptions & static_cast<TCorvaniteOptionSet>(~CorvaniteOptionBit(soShowHeaders));
    if (FViewOptions->Headers()) options |= CorvaniteOptionBit(soShowHeaders);
    SetOptions(options);
  }
  SyncViewFromActiveSheet();
  LayoutChildren();
}

void TCorvanite::ProtectionChanged() {
  if (FWorkbook != nullptr) FWorkbook->StructureProtected = FProtection->ProtectStructure();
}

void TCorvanite::TabBarChanged() {
  if (FSyncingOptions) return;
  {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    SetShowSheetTabs(FTabBar->Visible());
  }
  if (FSheetTabs != nullptr) {
    FSheetTabs->SetShowNewButton(FTabBar->ShowNewButton());
    FSheetTabs->SetShowHiddenSheets(FTabBar->ShowHiddenSheets());
    if (!FTabBar->ShowHiddenSheets() && FWorkbook != nullptr) FWorkbook->EnsureActiveSheetVisible();
    FSheetTabs->RefreshTabs();
  }
  LayoutChildren();
}

void TCorvanite::AppearanceChanged() {
  if (FAppearance == nullptr) return;
  TCorvaniteUiTheme& theme = *FAppearance;
  if (!FSyncingOptions) {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FViewOptions->SetGridLineColor(theme.GetGridLine());
    FViewOptions->SetFreezeLineColor(theme.GetFreezeLine());
  }
  QPalette own = palette();
  own.setColor(QPalette::Window, vclcanvas::ToQColor(theme.GetHostBackground()));
  setPalette(own);
  if (FTipPanel != nullptr) {
    QPalette tip = FTipPanel->palette();
    tip.setColor(QPalette::Window, vclcanvas::ToQColor(theme.GetTipBackground()));
    FTipPanel->setPalette(tip);
    QPalette label = FTipLabel->palette();
    label.setColor(QPalette::WindowText, vclcanvas::ToQColor(theme.GetTipText()));
    FTipLabel->setPalette(label);
  }
  if (FSheetTabs != nullptr) {
    FSheetTabs->ApplyTheme(&theme);
    FTabSplitter->ApplyTheme(theme.GetTabBarBackground(), theme.GetTabTextMuted());
    QPalette bar = FBottomBar->palette();
    bar.setColor(QPalette::Window, vclcanvas::ToQColor(theme.GetTabBarBackground()));
    FBottomBar->setPalette(bar);
  }
  if (FFormulaBar != nullptr) FFormulaBar->ApplyTheme(&theme);
  ApplyChromeFonts();
  if (FGridView != nullptr) {
    if (TGridController* c = FGridView->Controller()) c->SetUiTheme(&theme);
    FGridView->SetGridLineColor(theme.GetGridLine());
    FGridView->SetFreezeLineColor(theme.GetFreezeLine());
    FGridView->ApplyTheme(&theme);
  }
  update();
}

void TCorvanite::SetBehavior(const TCorvaniteBehaviorOptions* AValue) {
  if (AValue != nullptr) FBehavior->Assign(*AValue);
}
void TCorvanite::SetViewOptions(const TCorvaniteViewOptions* AValue) {
  if (AValue != nullptr) FViewOptions->Assign(*AValue);
}
void TCorvanite::SetAppearance(const TCorvaniteUiTheme* AValue) {
  if (AValue != nullptr) FAppearance->Assign(*AValue);
}
void TCorvanite::SetProtection(const TCorvaniteProtectionOptions* AValue) {
  if (AValue != nullptr) FProtection->Assign(*AValue);
}
void TCorvanite::SetTabBar(const TCorvaniteTabBarOptions* AValue) {
  if (AValue != nullptr) FTabBar->Assign(*AValue);
}

// --- Option set -----------------------------------------------------------------

void TCorvanite::SetOptions(TCorvaniteOptionSet AValue) {
  if (AValue == FOptions) return;
  FOptions = AValue;
  FShowFormulaBar = HasCorvaniteOption(FOptions, soShowFormulaBar);
  FShowSheetTabs = HasCorvaniteOption(FOptions, soShowSheetTabs);
  if (!FSyncingOptions) {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FBehavior->SetAllowEdit(!HasCorvaniteOption(FOptions, soReadOnly));
    FViewOptions->SetHeaders(HasCorvaniteOption(FOptions, soShowHeaders));
    FTabBar->SetVisible(FShowSheetTabs);
  }
  ApplyEffectiveReadOnly();
  ApplyShowHeadersOption();
  LayoutChildren();
}

namespace {

TCorvaniteOptionSet WithOption(TCorvaniteOptionSet ASet, TCorvaniteOption AOption, bool AOn) {
  return AOn ? static_cast<TCorvaniteOptionSet>(ASet | CorvaniteOptionBit(AOption))
             : static_cast<TCorvaniteOptionSet>(ASet & ~CorvaniteOptionBit(AOption));
}

}  // namespace

void TCorvanite::SetReadOnly(bool AValue) { SetOptions(WithOption(FOptions, soReadOnly, AValue)); }

void TCorvanite::SetShowFormulaBar(bool AValue) {
  if (AValue == FShowFormulaBar) return;
  FShowFormulaBar = AValue;
  FOptions = WithOption(FOptions, soShowFormulaBar, AValue);
  LayoutChildren();
}

void TCorvanite::SetShowSheetTabs(bool AValue) {
  if (AValue == FShowSheetTabs) return;
  FShowSheetTabs = AValue;
  FOptions = WithOption(FOptions, soShowSheetTabs, AValue);
  if (!FSyncingOptions) {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FTabBar->SetVisible(AValue);
  }
  LayoutChildren();
}

void TCorvanite::SetFormulaBarHeight(int32_t AValue) {
  const int32_t v = std::max(0, AValue);
  if (v == FFormulaBarHeight) return;
  FFormulaBarHeight = v;
  if (FFormulaBar != nullptr) FFormulaBar->SetTargetHeight(v);
  if (!FLoadingProperties && !FDestroying) LayoutChildren();
}

// --- Permissions ----------------------------------------------------------------

TCorvaniteRights TCorvanite::Rights() const {
  return TCorvaniteRights{FFileSnapshot, ReadOnly(), FBehavior.get(), FProtection.get(), ActiveSheet(), FWorkbook.get()};
}

bool TCorvanite::CanModifyContent() const { return CorvaniteCanModifyContent(Rights()); }
bool TCorvanite::CanModifyFormat() const { return CorvaniteCanModifyFormat(Rights()); }
bool TCorvanite::CanModifyStructure() const { return CorvaniteCanModifyStructure(Rights()); }

void TCorvanite::SetFileSnapshot(bool AValue) { TCorvaniteSpreadsheetFiles<TCorvanite>::SetFileSnapshot(*this, AValue); }

void TCorvanite::ApplyEffectiveReadOnly() {
  if (FGridView == nullptr) return;
  FGridView->SetReadOnly(FFileSnapshot || ReadOnly() || !FBehavior->AllowEdit());
  // The bar's editor follows (an edit running in it is kept).
  if (FFormulaBar != nullptr && !FFormulaBar->EditStarted()) FFormulaBar->UpdateFromSelection();
}

void TCorvanite::SyncViewFromActiveSheet() {
  if (FGridView == nullptr) return;
  if (TGridController* c = FGridView->Controller()) c->SyncToActiveSheet();
  FGridView->SyncViewSettings();
}

void TCorvanite::ApplyShowHeadersOption() {
  if (TWorksheet* sheet = ActiveSheet()) {
    sheet->ShowHeaders = FViewOptions->Headers();
    SyncViewFromActiveSheet();
  }
}

// --- Properties -----------------------------------------------------------------

int32_t TCorvanite::ActiveSheetIndex() const { return FWorkbook != nullptr ? FWorkbook->ActiveSheetIndex() : -1; }

void TCorvanite::SetActiveSheetIndex(int32_t AValue) {
  if (FWorkbook == nullptr || AValue == FWorkbook->ActiveSheetIndex()) return;
  FWorkbook->SetActiveSheetIndex(AValue);
  FSheetTabs->RefreshTabs();
  ApplyShowHeadersOption();
  FFormulaBar->UpdateFromSelection();
  UpdateInputTip();
  LayoutChildren();
  if (OnSheetChanged) OnSheetChanged(this);
}

int32_t TCorvanite::ActiveCol() const {
  const TGridSelection* sel = Selection();
  return sel != nullptr ? sel->ActiveCol() : 1;
}

int32_t TCorvanite::ActiveRow() const {
  const TGridSelection* sel = Selection();
  return sel != nullptr ? sel->ActiveRow() : 1;
}

void TCorvanite::SetActiveCol(int32_t AValue) { SelectCell(AValue, ActiveRow()); }
void TCorvanite::SetActiveRow(int32_t AValue) { SelectCell(ActiveCol(), AValue); }

int32_t TCorvanite::Zoom() const { return TVclProps::Zoom(*this); }
void TCorvanite::SetZoom(int32_t AValue) { TVclProps::SetZoom(*this, AValue); }
bool TCorvanite::ShowHeaders() const { return FViewOptions->Headers(); }
void TCorvanite::SetShowHeaders(bool AValue) { FViewOptions->SetHeaders(AValue); }
bool TCorvanite::ShowGridLines() const { return FViewOptions->GridLines(); }
void TCorvanite::SetShowGridLines(bool AValue) { FViewOptions->SetGridLines(AValue); }
bool TCorvanite::ShowFormulas() const { return FViewOptions->ShowFormulas(); }
void TCorvanite::SetShowFormulas(bool AValue) { FViewOptions->SetShowFormulas(AValue); }
bool TCorvanite::ShowZeros() const { return FViewOptions->ShowZeros(); }
void TCorvanite::SetShowZeros(bool AValue) { FViewOptions->SetShowZeros(AValue); }

double TCorvanite::DefaultColWidth() const { return TVclProps::DefaultColWidth(*this); }
void TCorvanite::SetDefaultColWidth(double AValue) { TVclProps::SetDefaultColWidth(*this, AValue); }
double TCorvanite::DefaultRowHeight() const { return TVclProps::DefaultRowHeight(*this); }
void TCorvanite::SetDefaultRowHeight(double AValue) { TVclProps::SetDefaultRowHeight(*this, AValue); }
int32_t TCorvanite::FrozenRows() const { return TVclProps::FrozenRows(*this); }
void TCorvanite::SetFrozenRows(int32_t AValue) { TVclProps::SetFrozenRows(*this, AValue); }
int32_t TCorvanite::FrozenCols() const { return TVclProps::FrozenCols(*this); }
void TCorvanite::SetFrozenCols(int32_t AValue) { TVclProps::SetFrozenCols(*this, AValue); }
bool TCorvanite::SheetRightToLeft() const { return TVclProps::SheetRightToLeft(*this); }
void TCorvanite::SetSheetRightToLeft(bool AValue) { TVclProps::SetSheetRightToLeft(*this, AValue); }
bool TCorvanite::Modified() const { return FWorkbook != nullptr && FWorkbook->Modified(); }
bool TCorvanite::CanUndo() const { return FWorkbook != nullptr && FWorkbook->UndoManager().CanUndo(); }
bool TCorvanite::CanRedo() const { return FWorkbook != nullptr && FWorkbook->UndoManager().CanRedo(); }

ICorvaniteStockHistoryProviderPtr TCorvanite::StockHistoryProvider() const { return FWorkbook->StockHistoryProvider; }
void TCorvanite::SetStockHistoryProvider(ICorvaniteStockHistoryProviderPtr AValue) {
  FWorkbook->StockHistoryProvider = std::move(AValue);
}
ICorvaniteRtdProviderPtr TCorvanite::RtdProvider() const { return FWorkbook->RtdProvider; }
void TCorvanite::SetRtdProvider(ICorvaniteRtdProviderPtr AValue) { FWorkbook->RtdProvider = std::move(AValue); }
ICorvaniteGoogleFinanceProviderPtr TCorvanite::GoogleFinanceProvider() const { return FWorkbook->GoogleFinanceProvider; }
void TCorvanite::SetGoogleFinanceProvider(ICorvaniteGoogleFinanceProviderPtr AValue) {
  FWorkbook->GoogleFinanceProvider = std::move(AValue);
}
ICorvaniteTranslateProviderPtr TCorvanite::TranslateProvider() const { return FWorkbook->TranslateProvider; }
void TCorvanite::SetTranslateProvider(ICorvaniteTranslateProviderPtr AValue) {
  FWorkbook->TranslateProvider = std::move(AValue);
}
ICorvaniteImportRangeProviderPtr TCorvanite::ImportRangeProvider() const { return FWorkbook->ImportRangeProvider; }
void TCorvanite::SetImportRangeProvider(ICorvaniteImportRangeProviderPtr AValue) {
  FWorkbook->ImportRangeProvider = std::move(AValue);
}

TVisibleRange TCorvanite::GetScrollableVisibleRange() const { return TVclProps::GetScrollableVisibleRange(*this); }
TVisibleRange TCorvanite::GetVisibleRange() const { return TVclProps::GetVisibleRange(*this); }
void TCorvanite::SetScrollableTopRow(int32_t AValue) { TVclProps::SetScrollableTopRow(*this, AValue); }
void TCorvanite::SetScrollableLeftCol(int32_t AValue) { TVclProps::SetScrollableLeftCol(*this, AValue); }

void TCorvanite::Protect() {
  if (TWorksheet* sheet = ActiveSheet()) sheet->Protected = true;
}

void TCorvanite::Unprotect() {
  if (TWorksheet* sheet = ActiveSheet()) sheet->Protected = false;
}

void TCorvanite::ProtectStructure() {
  FProtection->SetProtectStructure(true);
  FWorkbook->StructureProtected = true;
}

void TCorvanite::UnprotectStructure() {
  FProtection->SetProtectStructure(false);
  FWorkbook->StructureProtected = false;
}

}  // namespace corvanite
