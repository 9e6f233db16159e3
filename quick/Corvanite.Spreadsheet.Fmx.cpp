// Qt Quick spreadsheet control: construction and shutdown, the option
// objects kept in step with the option set and the sheet's view flags, the
// properties, the permissions, the fonts and the key and focus routing.
#include "Corvanite.Spreadsheet.Fmx.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Qt.ControlRules.h"
#include "Corvanite.Qt.ControlState.h"
#include "Corvanite.Qt.SpreadsheetProperties.h"
#include "Corvanite.Fmx.Kit.h"
#include "Corvanite.Formula.Evaluator.h"
#include "Corvanite.FormulaBar.Fmx.h"
#include "Corvanite.Grid.Selection.h"
#include "Corvanite.GridView.Fmx.h"
#include "Corvanite.InplaceRichEdit.Fmx.h"
#include "Corvanite.RowColSizing.h"
#include "Corvanite.ScrollBar.Fmx.h"
#include "Corvanite.SheetTabs.Fmx.h"
#include "Corvanite.UiTheme.h"
#include "Corvanite.UndoManager.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

namespace {

using TFmxProps = TCorvaniteSpreadsheetProperties<TFmxCorvanite>;

}  // namespace

namespace {

constexpr int kRtdIntervalMs = 1000;

QColor ThemeColor(uint32_t AColorRef) { return QColor::fromRgba(ColorRefToARGB(AColorRef, 0xFF)); }

TFmxCorvaniteOptions WithOption(TFmxCorvaniteOptions ASet, TCorvaniteOption AOption, bool AOn) {
  return AOn ? static_cast<TFmxCorvaniteOptions>(ASet | CorvaniteOptionBit(AOption))
             : static_cast<TFmxCorvaniteOptions>(ASet & ~CorvaniteOptionBit(AOption));
}

}  // namespace

// --- Host font ------------------------------------------------------------------

TFmxCorvaniteHostFont::TFmxCorvaniteHostFont(std::u16string AFamily, float ASize)
    : FFamily(std::move(AFamily)), FSize(ASize) {}

void TFmxCorvaniteHostFont::Changed() {
  if (OnChanged) OnChanged(this);
}

void TFmxCorvaniteHostFont::SetFamily(const std::u16string& AValue) {
  if (AValue == FFamily) return;
  FFamily = AValue;
  Changed();
}

void TFmxCorvaniteHostFont::SetSize(float AValue) {
  if (AValue == FSize) return;
  FSize = AValue;
  Changed();
}

void TFmxCorvaniteHostFont::SetStyle(uint8_t AValue) {
  if (AValue == FStyle) return;
  FStyle = AValue;
  Changed();
}

void TFmxCorvaniteHostFont::SetStyleBit(TFmxFontStyle AStyle, bool AOn) {
  SetStyle(AOn ? static_cast<uint8_t>(FStyle | AStyle) : static_cast<uint8_t>(FStyle & ~AStyle));
}

void TFmxCorvaniteHostFont::Assign(const TFmxCorvaniteHostFont& ASource) {
  if (&ASource == this) return;
  if (ASource.FFamily == FFamily && ASource.FSize == FSize && ASource.FStyle == FStyle) return;
  FFamily = ASource.FFamily;
  FSize = ASource.FSize;
  FStyle = ASource.FStyle;
  Changed();
}

TFmxFont TFmxCorvaniteHostFont::ToFmxFont() const {
  TFmxFont font;
  font.Family = FFamily;
  font.Size = FSize;
  font.Weight = HasStyle(fsBold) ? TFmxFontWeight::Bold : TFmxFontWeight::Regular;
  font.Italic = HasStyle(fsItalic);
  font.Styles = static_cast<uint8_t>(FStyle & (fsUnderline | fsStrikeOut));
  return font;
}

// The Qt form carries the size in device-independent pixels as its point size,
// the convention of the control's painted parts.
QFont TFmxCorvaniteHostFont::ToQFont() const {
  QFont font(QString::fromUtf16(FFamily.data(), static_cast<qsizetype>(FFamily.size())));
  font.setPointSizeF(std::max(0.1f, FSize));
  font.setBold(HasStyle(fsBold));
  font.setItalic(HasStyle(fsItalic));
  font.setUnderline(HasStyle(fsUnderline));
  font.setStrikeOut(HasStyle(fsStrikeOut));
  return font;
}

void TFmxCorvaniteHostFont::AssignQFont(const QFont& AFont) {
  TFmxCorvaniteHostFont next(AFont.family().toStdU16String(),
                             AFont.pixelSize() > 0 ? static_cast<float>(AFont.pixelSize())
                                                   : static_cast<float>(AFont.pointSizeF()));
  uint8_t style = 0;
  if (AFont.bold()) style |= fsBold;
  if (AFont.italic()) style |= fsItalic;
  if (AFont.underline()) style |= fsUnderline;
  if (AFont.strikeOut()) style |= fsStrikeOut;
  next.FStyle = style;
  Assign(next);
}

// --- Construction ---------------------------------------------------------------

TFmxCorvanite::TFmxCorvanite(QQuickItem* AParent) : QQuickItem(AParent) {
  setFlag(QQuickItem::ItemIsFocusScope, true);
  setActiveFocusOnTab(true);
  // Option objects and fonts.
  FBehavior = std::make_unique<TCorvaniteBehaviorOptions>(this);
  FViewOptions = std::make_unique<TCorvaniteViewOptions>(this);
  FAppearance = std::make_unique<TCorvaniteUiTheme>(this);
  FProtection = std::make_unique<TCorvaniteProtectionOptions>(this);
  FTabBar = std::make_unique<TCorvaniteTabBarOptions>(this);
  FFormulaBarFont = std::make_unique<TFmxCorvaniteHostFont>(u"Segoe UI", 9.0f);
  FFormulaBarFont->OnChanged = [this](TObject*) { FormulaBarFontChanged(); };
  FSheetTabFont = std::make_unique<TFmxCorvaniteHostFont>(u"Segoe UI", 10.0f);
  FSheetTabFont->OnChanged = [this](TObject*) { SheetTabFontChanged(); };
  FDefaultFont = std::make_unique<TFmxCorvaniteHostFont>(u"Calibri", 11.0f);
  FDefaultFont->OnChanged = [this](TObject*) { DefaultFontChanged(); };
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
  // The children: formula bar on top, the bottom bar, the grid in the rest.
  FFormulaBar = new TFmxCorvaniteFormulaBar(this);
  FmxSetAlign(FFormulaBar, TFmxAlign::Top);
  FBottomBar = new QQuickItem(this);
  FmxSetAlign(FBottomBar, TFmxAlign::Bottom);
  FTabStripWidth = 280;
  FTabStripAuto = true;
  FBottomBarBg = new TFmxRectangle(FBottomBar);
  FBottomBarBg->SetFill(QColor::fromRgba(0xFFF0F0F0));
  FBottomBarBg->SetStroke(Qt::transparent);
  FBottomBarBg->SetHitTest(false);
  FBottomBarBg->setZ(-1);
  FmxSetAlign(FBottomBarBg, TFmxAlign::Client);
  FSheetTabs = new TFmxCorvaniteSheetTabs(FBottomBar);
  FSheetTabs->setWidth(FTabStripWidth);
  FmxSetAlign(FSheetTabs, TFmxAlign::Left);
  FSheetTabs->OnSheetChanged = [this](TObject*) { SheetTabChanged(); };
  FSheetTabs->OnSheetTabClick = [this](TObject*, int32_t AIndex) { SheetTabClick(AIndex); };
  FSheetTabs->OnNewSheet = [this](TObject*) { NewSheetClick(); };
  FTabSplitter = new TFmxCorvaniteTabSplitter(FBottomBar);
  FmxSetAlign(FTabSplitter, TFmxAlign::Left);
  FTabSplitter->OnMoved = [this](TObject*) { TabStripMoved(); };
  FGridView = new TFmxCorvaniteGridView(this);
  FmxSetAlign(FGridView, TFmxAlign::Client);
  FGridView->SetWorkbook(FWorkbook.get());
  WireGridView();
  FGridView->SetAllowCopy(FBehavior->AllowCopy());
  FGridView->SetAllowPaste(FBehavior->AllowPaste());
  FGridView->SetAllowRichTextEdit(FBehavior->AllowRichTextEdit());
  if (TGridController* c = FGridView->Controller()) {
    CorvaniteForwardControllerEvents(*c, this);
    c->SetEnterMoves(FBehavior->EnterMoves());
    FGridView->SetTabKey(FBehavior->TabKey());
    c->SetAllowFillHandle(FBehavior->AllowDragFill());
    c->SetAllowDragMove(FBehavior->AllowDragMove());
  }
  // The input tip floats over the grid.
  FTipPanel = new TFmxRectangle(FGridView);
  FTipPanel->SetHitTest(false);
  FTipPanel->setVisible(false);
  FTipPanel->SetFill(QColor::fromRgba(0xFFFFFFE1));
  FTipPanel->SetStroke(QColor::fromRgba(0xFF808080));
  FTipPanel->SetRadii(0, 0);
  FTipLabel = new TFmxLabel(FTipPanel);
  FTipLabel->SetWordWrap(true);
  FTipLabel->SetAlignment(Qt::AlignLeft | Qt::AlignTop);
  FmxSetMargins(FTipLabel, QMarginsF(8, 6, 8, 6));
  FmxSetAlign(FTipLabel, TFmxAlign::Client);
  FFormulaBar->Link(FWorkbook.get(), FGridView->Controller());
  WireFormulaBar();
  FSheetTabs->Link(FWorkbook.get());
  BehaviorChanged();
  ViewOptionsChanged();
  AppearanceChanged();
  TabBarChanged();
  ApplyChromeFonts();
  ApplyEffectiveReadOnly();
  setSize(QSizeF(600, 400));
  LayoutChildren();
}

TFmxCorvanite::~TFmxCorvanite() {
  FDestroying = true;
  FRtdTimer->stop();
  // The fonts' handlers go first, so no change reaches a half-destroyed control.
  FFormulaBarFont->OnChanged = nullptr;
  FSheetTabFont->OnChanged = nullptr;
  FDefaultFont->OnChanged = nullptr;
  // An open edit is dropped, not written; the children go before the
  // workbook (their focus changes may still reach the handlers).
  if (FGridView->IsEditingNow()) FGridView->CancelInplaceEdit();
  delete FGridView;
  FGridView = nullptr;
  FTipPanel = nullptr;
  FTipLabel = nullptr;
  delete FFormulaBar;
  FFormulaBar = nullptr;
  delete FBottomBar;
  FBottomBar = nullptr;
  FBottomBarBg = nullptr;
  FSheetTabs = nullptr;
  FTabSplitter = nullptr;
  FFormulaBarFont.reset();
  FSheetTabFont.reset();
  FDefaultFont.reset();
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

void TFmxCorvanite::WireGridView() {
  TFmxCorvaniteGridView* v = FGridView;
  v->OnSelectionChanged = [this](TObject*) { GridSelectionChanged(); };
  v->OnCellChanged = [this](TObject*) { GridCellChanged(); };
  v->OnShortcutKey = [this](int AKey, Qt::KeyboardModifiers AModifiers) { return ShortcutKey(AKey, AModifiers); };
  v->Controller()->OnFillRefused = [](TObject*, TCorvaniteFillRefusal AWhy) { CorvaniteReportFillRefusal(AWhy); };
  v->OnLayoutChanged = [this](TObject*) { GridLayoutChanged(); };
  v->OnViewportChanged = [this](TObject*) { GridViewportChanged(); };
  v->OnEditTextChanged = [this](TObject*) { GridEditTextChanged(); };
  v->OnEditStart = [this](TObject*) {
    if (FDestroying) return;
    if (OnEditStart) OnEditStart(this);
    Q_EMIT editStarted();
  };
  v->OnEditCommit = [this](TObject*) {
    if (FDestroying) return;
    if (OnEditCommit) OnEditCommit(this);
    Q_EMIT editCommitted();
  };
  v->OnEditCancel = [this](TObject*) {
    if (FDestroying) return;
    if (OnEditCancel) OnEditCancel(this);
    Q_EMIT editCancelled();
  };
  // The host's handler is read when the event fires, so it may be assigned at any time.
  v->OnBeforeEdit = [this](TObject*, int32_t ACol, int32_t ARow, bool& AAllowed) {
    if (OnBeforeEdit) OnBeforeEdit(this, ACol, ARow, AAllowed);
  };
  v->OnHyperlinkClick = [this](TObject*, const std::u16string& ATarget, bool& AHandled) {
    GridHyperlinkClick(ATarget, AHandled);
  };
  v->OnCellClick = [this](TObject*, int32_t ASheet, int32_t ACol, int32_t ARow, TCorvaniteMouseButton AButton,
                          TCorvaniteShiftState AShift) {
    if (OnCellClick) OnCellClick(this, ASheet, ACol, ARow, AButton, AShift);
    Q_EMIT cellClicked(ASheet, ACol, ARow);
  };
  v->OnCellDblClick = [this](TObject*, int32_t ASheet, int32_t ACol, int32_t ARow, TCorvaniteMouseButton AButton,
                             TCorvaniteShiftState AShift) {
    if (OnCellDblClick) OnCellDblClick(this, ASheet, ACol, ARow, AButton, AShift);
    Q_EMIT cellDoubleClicked(ASheet, ACol, ARow);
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

void TFmxCorvanite::WireFormulaBar() {
  FFormulaBar->OnFormulaEdited = [this](TObject*) { FormulaEdited(); };
  FFormulaBar->OnCancelled = [this](TObject*) { FormulaBarCancelled(); };
  FFormulaBar->OnTextChanged = [this](TObject*) { FormulaBarTextChanged(); };
  // The bar obeys what the cell's editor obeys: the host's veto and the validation.
  FFormulaBar->OnBeforeEdit = [this](TObject*, int32_t ACol, int32_t ARow, bool& AAllow) {
    if (FDestroying || !CanModifyContent()) {
      AAllow = false;
      return;
    }
    if (OnBeforeEdit) OnBeforeEdit(this, ACol, ARow, AAllow);
  };
  FFormulaBar->OnDataValidation = [this](TObject*, int32_t ACol, int32_t ARow, const std::u16string& AValue,
                                         const TDataValidationRule& ARule, const std::u16string& ATitle,
                                         const std::u16string& AMessage, TDataValidationErrorStyle AStyle,
                                         bool& AAccept, bool& AHandled) {
    if (OnDataValidation) OnDataValidation(this, ACol, ARow, AValue, ARule, ATitle, AMessage, AStyle, AAccept, AHandled);
  };
}

TGridController* TFmxCorvanite::Controller() const { return FGridView != nullptr ? FGridView->Controller() : nullptr; }

TGridSelection* TFmxCorvanite::Selection() const {
  TGridController* c = Controller();
  return c != nullptr ? &c->Selection() : nullptr;
}

TWorksheet* TFmxCorvanite::ActiveSheet() const { return FWorkbook != nullptr ? FWorkbook->ActiveSheet() : nullptr; }

int32_t TFmxCorvanite::SheetCount() const { return FWorkbook != nullptr ? FWorkbook->SheetCount() : 0; }

void TFmxCorvanite::NotifyRtdUpdate(const std::u16string& AProgId, const std::u16string& AServer,
                                    const std::vector<std::u16string>& ATopics) {
  if (FEvaluator != nullptr) FEvaluator->NotifyRtdUpdate(AProgId, AServer, ATopics);
}

// --- QML life cycle, focus and keys ----------------------------------------------

void TFmxCorvanite::classBegin() {
  QQuickItem::classBegin();
  FLoading = true;
}

void TFmxCorvanite::componentComplete() {
  QQuickItem::componentComplete();
  FLoading = false;
  ApplyLegacyFormulaBarFont();
  ApplyHostDefaultFont();
  ApplyChromeFonts();
  LayoutChildren();
  if (FGridView != nullptr) FGridView->SyncViewSettings();
  Q_EMIT loaded();
}

void TFmxCorvanite::focusInEvent(QFocusEvent* AEvent) {
  QQuickItem::focusInEvent(AEvent);
  if (FGridView != nullptr && FGridView->isEnabled() && FGridView->isVisible() && !FGridView->hasActiveFocus())
    FGridView->forceActiveFocus(AEvent->reason());
}

void TFmxCorvanite::keyPressEvent(QKeyEvent* AEvent) {
  const bool barFocused = FFormulaBar != nullptr && FFormulaBar->HasEditFocus();
  if (FGridView != nullptr && AEvent->key() != 0 && !barFocused && !FGridView->IsEditingNow()) {
    if (!FGridView->hasActiveFocus()) FGridView->forceActiveFocus(Qt::OtherFocusReason);
    if (FGridView->ProcessKeyDown(AEvent->key(), AEvent->text(), AEvent->modifiers())) {
      AEvent->accept();
      return;
    }
  }
  if (AEvent->key() == Qt::Key_Escape) {
    if (FGridView != nullptr && FGridView->IsEditingNow()) {
      CancelEdit();
    } else if (barFocused && FGridView != nullptr) {
      FGridView->EndFormulaBarPreview();
      FGridView->forceActiveFocus(Qt::OtherFocusReason);
    }
    AEvent->accept();
    return;
  }
  QQuickItem::keyPressEvent(AEvent);
}

// --- Option objects ---------------------------------------------------------------

void TFmxCorvanite::BehaviorChanged() {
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
    if (TGridController* c = FGridView->Controller()) {
      c->SetAllowFillHandle(FBehavior->AllowDragFill());
      c->SetAllowDragMove(FBehavior->AllowDragMove() && CanModifyContent());
    }
    ApplyEffectiveReadOnly();
  }
  const TScopedValue<bool> guard(FSyncingOptions, true);
  SetOptions(WithOption(FOptions, soReadOnly, !FBehavior->AllowEdit()));
}

void TFmxCorvanite::ViewOptionsChanged() {
  if (FSyncingOptions) return;
  if (TWorksheet* sheet = ActiveSheet()) CorvaniteApplyViewOptionsToSheet(*sheet, *FViewOptions);
  if (FGridView != nullptr) {
    FGridView->SetShowHorzScrollBar(FViewOptions->HorzScrollBar());
    FGridView->SetShowVertScrollBar(FViewOptions->VertScrollBar());
    FGridView->SetCapsuleScrollBar(FViewOptions->CapsuleScrollBar());
    FGridView->SetGridLineColor(FViewOptions->GridLineColor());
    FGridView->SetFreezeLineColor(FViewOptions->FreezeLineColor());
    FGridView->SetAutoRowHeight(FViewOptions->AutoRowHeight());
    FGridView->SetRowHeaderWidth(FViewOptions->RowHeaderWidth());
    FGridView->SetAutoRowHeaderWidth(FViewOptions->AutoRowHeaderWidth());
    FGridView->SetColHeaderHeight(FViewOptions->ColHeaderHeight());
    FGridView->SetLiveRowColResize(FViewOptions->LiveRowColResize());
  }
  {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    SetOptions(WithOption(FOptions, soShowHeaders, FViewOptions->Headers()));
  }
  SyncViewFromActiveSheet();
  LayoutChildren();
  Q_EMIT viewChanged();
}

void TFmxCorvanite::AppearanceChanged() {
  if (FAppearance == nullptr) return;
  TCorvaniteUiTheme& theme = *FAppearance;
  if (!FSyncingOptions) {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FViewOptions->SetGridLineColor(theme.GetGridLine());
    FViewOptions->SetFreezeLineColor(theme.GetFreezeLine());
  }
  if (FTipPanel != nullptr) {
    FTipPanel->SetFill(ThemeColor(theme.GetTipBackground()));
    FTipPanel->SetStroke(ThemeColor(theme.GetTipBorder()));
  }
  if (FTipLabel != nullptr) FTipLabel->SetColor(ThemeColor(theme.GetTipText()));
  if (FSheetTabs != nullptr) FSheetTabs->ApplyTheme(&theme);
  if (FTabSplitter != nullptr) {
    FTabSplitter->ApplyTheme(ThemeColor(theme.GetTabBarBackground()), ThemeColor(theme.GetTabTextMuted()));
  }
  if (FBottomBarBg != nullptr) FBottomBarBg->SetFill(ThemeColor(theme.GetTabBarBackground()));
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

void TFmxCorvanite::ProtectionChanged() {
  if (FWorkbook != nullptr) FWorkbook->StructureProtected = FProtection->ProtectStructure();
}

void TFmxCorvanite::TabBarChanged() {
  if (FSyncingOptions) return;
  {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FShowSheetTabs = FTabBar->Visible();
    SetOptions(WithOption(FOptions, soShowSheetTabs, FShowSheetTabs));
  }
  if (FSheetTabs != nullptr) {
    FSheetTabs->SetShowNewButton(FTabBar->ShowNewButton());
    FSheetTabs->SetShowHiddenSheets(FTabBar->ShowHiddenSheets());
    if (!FTabBar->ShowHiddenSheets() && FWorkbook != nullptr) FWorkbook->EnsureActiveSheetVisible();
    FSheetTabs->RefreshTabs();
  }
  LayoutChildren();
}

void TFmxCorvanite::SetBehavior(const TCorvaniteBehaviorOptions* AValue) {
  if (AValue != nullptr) FBehavior->Assign(*AValue);
}
void TFmxCorvanite::SetViewOptions(const TCorvaniteViewOptions* AValue) {
  if (AValue != nullptr) FViewOptions->Assign(*AValue);
}
void TFmxCorvanite::SetAppearance(const TCorvaniteUiTheme* AValue) {
  if (AValue != nullptr) FAppearance->Assign(*AValue);
}
void TFmxCorvanite::SetProtection(const TCorvaniteProtectionOptions* AValue) {
  if (AValue != nullptr) FProtection->Assign(*AValue);
}
void TFmxCorvanite::SetTabBar(const TCorvaniteTabBarOptions* AValue) {
  if (AValue != nullptr) FTabBar->Assign(*AValue);
}

// --- Option set ---------------------------------------------------------------------

void TFmxCorvanite::SetOptions(TFmxCorvaniteOptions AValue) {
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
  if (FGridView != nullptr) ApplyEffectiveReadOnly();
  ApplyShowHeadersOption();
  LayoutChildren();
  Q_EMIT optionsChanged();
}

void TFmxCorvanite::SetReadOnly(bool AValue) { SetOptions(WithOption(FOptions, soReadOnly, AValue)); }

void TFmxCorvanite::SetShowFormulaBar(bool AValue) {
  if (AValue == FShowFormulaBar) return;
  FShowFormulaBar = AValue;
  FOptions = WithOption(FOptions, soShowFormulaBar, AValue);
  LayoutChildren();
  Q_EMIT optionsChanged();
}

void TFmxCorvanite::SetShowSheetTabs(bool AValue) {
  if (AValue == FShowSheetTabs) return;
  FShowSheetTabs = AValue;
  FOptions = WithOption(FOptions, soShowSheetTabs, AValue);
  if (!FSyncingOptions) {
    const TScopedValue<bool> guard(FSyncingOptions, true);
    FTabBar->SetVisible(AValue);
  }
  LayoutChildren();
  Q_EMIT optionsChanged();
}

void TFmxCorvanite::SetFormulaBarHeight(int32_t AValue) {
  const int32_t v = std::max(0, AValue);
  if (v == FFormulaBarHeight) return;
  FFormulaBarHeight = v;
  if (FFormulaBar != nullptr) FFormulaBar->SetTargetHeight(static_cast<float>(v));
  if (!FLoading && !FDestroying) LayoutChildren();
  Q_EMIT formulaBarHeightChanged();
}

// --- Permissions ----------------------------------------------------------------------

TCorvaniteRights TFmxCorvanite::Rights() const {
  return TCorvaniteRights{FFileSnapshot, ReadOnly(), FBehavior.get(), FProtection.get(), ActiveSheet(), FWorkbook.get()};
}

bool TFmxCorvanite::CanModifyContent() const { return CorvaniteCanModifyContent(Rights()); }
bool TFmxCorvanite::CanModifyFormat() const { return CorvaniteCanModifyFormat(Rights()); }
bool TFmxCorvanite::CanModifyStructure() const { return CorvaniteCanModifyStructure(Rights()); }

void TFmxCorvanite::ApplyEffectiveReadOnly() {
  if (FGridView == nullptr) return;
  const bool readOnly = FFileSnapshot || ReadOnly() || !FBehavior->AllowEdit();
  FGridView->SetReadOnly(readOnly);
  if (FFormulaBar != nullptr) FFormulaBar->SetReadOnly(readOnly);
}

void TFmxCorvanite::SyncViewFromActiveSheet() {
  if (FGridView == nullptr) return;
  if (TGridController* c = FGridView->Controller()) c->SyncToActiveSheet();
  FGridView->SyncViewSettings();
}

void TFmxCorvanite::ApplyShowHeadersOption() {
  if (TWorksheet* sheet = ActiveSheet()) {
    sheet->ShowHeaders = FViewOptions->Headers();
    SyncViewFromActiveSheet();
  }
}

// --- Properties -------------------------------------------------------------------------

int32_t TFmxCorvanite::ActiveSheetIndex() const { return FWorkbook != nullptr ? FWorkbook->ActiveSheetIndex() : -1; }

int32_t TFmxCorvanite::ActiveCol() const {
  const TGridSelection* sel = Selection();
  return sel != nullptr ? sel->ActiveCol() : 1;
}

int32_t TFmxCorvanite::ActiveRow() const {
  const TGridSelection* sel = Selection();
  return sel != nullptr ? sel->ActiveRow() : 1;
}

void TFmxCorvanite::SetActiveCol(int32_t AValue) { SelectCell(AValue, ActiveRow()); }
void TFmxCorvanite::SetActiveRow(int32_t AValue) { SelectCell(ActiveCol(), AValue); }

int32_t TFmxCorvanite::Zoom() const { return TFmxProps::Zoom(*this); }
void TFmxCorvanite::SetZoom(int32_t AValue) { TFmxProps::SetZoom(*this, AValue); }
bool TFmxCorvanite::ShowHeaders() const { return FViewOptions->Headers(); }
void TFmxCorvanite::SetShowHeaders(bool AValue) { FViewOptions->SetHeaders(AValue); }
bool TFmxCorvanite::ShowGridLines() const { return FViewOptions->GridLines(); }
void TFmxCorvanite::SetShowGridLines(bool AValue) { FViewOptions->SetGridLines(AValue); }
bool TFmxCorvanite::ShowFormulas() const { return FViewOptions->ShowFormulas(); }
void TFmxCorvanite::SetShowFormulas(bool AValue) { FViewOptions->SetShowFormulas(AValue); }
bool TFmxCorvanite::ShowZeros() const { return FViewOptions->ShowZeros(); }
void TFmxCorvanite::SetShowZeros(bool AValue) { FViewOptions->SetShowZeros(AValue); }

double TFmxCorvanite::DefaultColWidth() const { return TFmxProps::DefaultColWidth(*this); }
void TFmxCorvanite::SetDefaultColWidth(double AValue) { TFmxProps::SetDefaultColWidth(*this, AValue); }
double TFmxCorvanite::DefaultRowHeight() const { return TFmxProps::DefaultRowHeight(*this); }
void TFmxCorvanite::SetDefaultRowHeight(double AValue) { TFmxProps::SetDefaultRowHeight(*this, AValue); }
int32_t TFmxCorvanite::FrozenRows() const { return TFmxProps::FrozenRows(*this); }
void TFmxCorvanite::SetFrozenRows(int32_t AValue) { TFmxProps::SetFrozenRows(*this, AValue); }
int32_t TFmxCorvanite::FrozenCols() const { return TFmxProps::FrozenCols(*this); }
void TFmxCorvanite::SetFrozenCols(int32_t AValue) { TFmxProps::SetFrozenCols(*this, AValue); }
bool TFmxCorvanite::SheetRightToLeft() const { return TFmxProps::SheetRightToLeft(*this); }
void TFmxCorvanite::SetSheetRightToLeft(bool AValue) { TFmxProps::SetSheetRightToLeft(*this, AValue); }
bool TFmxCorvanite::Modified() const { return FWorkbook != nullptr && FWorkbook->Modified(); }
bool TFmxCorvanite::CanUndo() const { return FWorkbook != nullptr && FWorkbook->UndoManager().CanUndo(); }
bool TFmxCorvanite::CanRedo() const { return FWorkbook != nullptr && FWorkbook->UndoManager().CanRedo(); }

ICorvaniteStockHistoryProviderPtr TFmxCorvanite::StockHistoryProvider() const {
  return FWorkbook->StockHistoryProvider;
}
void TFmxCorvanite::SetStockHistoryProvider(ICorvaniteStockHistoryProviderPtr AValue) {
  FWorkbook->StockHistoryProvider = std::move(AValue);
}
ICorvaniteRtdProviderPtr TFmxCorvanite::RtdProvider() const { return FWorkbook->RtdProvider; }
void TFmxCorvanite::SetRtdProvider(ICorvaniteRtdProviderPtr AValue) { FWorkbook->RtdProvider = std::move(AValue); }
ICorvaniteGoogleFinanceProviderPtr TFmxCorvanite::GoogleFinanceProvider() const {
  return FWorkbook->GoogleFinanceProvider;
}
void TFmxCorvanite::SetGoogleFinanceProvider(ICorvaniteGoogleFinanceProviderPtr AValue) {
  FWorkbook->GoogleFinanceProvider = std::move(AValue);
}
ICorvaniteTranslateProviderPtr TFmxCorvanite::TranslateProvider() const { return FWorkbook->TranslateProvider; }
void TFmxCorvanite::SetTranslateProvider(ICorvaniteTranslateProviderPtr AValue) {
  FWorkbook->TranslateProvider = std::move(AValue);
}
ICorvaniteImportRangeProviderPtr TFmxCorvanite::ImportRangeProvider() const {
  return FWorkbook->ImportRangeProvider;
}
void TFmxCorvanite::SetImportRangeProvider(ICorvaniteImportRangeProviderPtr AValue) {
  FWorkbook->ImportRangeProvider = std::move(AValue);
}

void TFmxCorvanite::SetOnGetHeaderText(TGridGetHeaderTextEvent AValue) {
  FOnGetHeaderText = std::move(AValue);
  if (FGridView != nullptr) FGridView->InvalidateAll();
}

// --- Fonts --------------------------------------------------------------------------------

void TFmxCorvanite::ApplyChromeFonts() {
  if (FFormulaBar != nullptr) {
    const TFmxFont font = FFormulaBarFont->ToFmxFont();
    FFormulaBar->ApplyFont(&font);
  }
  if (FSheetTabs != nullptr) FSheetTabs->ApplyFont(FSheetTabFont->ToQFont());
}

void TFmxCorvanite::FormulaBarFontChanged() {
  if (FLoading || FDestroying || FFormulaBar == nullptr) return;
  const TFmxFont font = FFormulaBarFont->ToFmxFont();
  FFormulaBar->ApplyFont(&font);
  Q_EMIT fontsChanged();
}

void TFmxCorvanite::SheetTabFontChanged() {
  if (FLoading || FDestroying || FSheetTabs == nullptr) return;
  FSheetTabs->ApplyFont(FSheetTabFont->ToQFont());
  LayoutChildren();
  Q_EMIT fontsChanged();
}

void TFmxCorvanite::DefaultFontChanged() {
  if (FSyncingDefaultFont || FLoading || FDestroying) return;
  ApplyHostDefaultFont();
  Q_EMIT fontsChanged();
}

QFont TFmxCorvanite::FormulaBarQFont() const { return FFormulaBarFont->ToQFont(); }
void TFmxCorvanite::SetFormulaBarQFont(const QFont& AValue) { FFormulaBarFont->AssignQFont(AValue); }
QFont TFmxCorvanite::SheetTabQFont() const { return FSheetTabFont->ToQFont(); }
void TFmxCorvanite::SetSheetTabQFont(const QFont& AValue) { FSheetTabFont->AssignQFont(AValue); }
QFont TFmxCorvanite::DefaultQFont() const { return FDefaultFont->ToQFont(); }
void TFmxCorvanite::SetDefaultQFont(const QFont& AValue) { FDefaultFont->AssignQFont(AValue); }

TCellFontInfo TFmxCorvanite::GetDefaultFont() const { return CorvaniteWorkbookDefaultFont(FWorkbook.get()); }

void TFmxCorvanite::SetDefaultFont(const TCellFontInfo& AFont) {
  ApplyDefaultFont(AFont);
  AssignCellFontToHost(AFont);
}

void TFmxCorvanite::ApplyHostDefaultFont() {
  if (FSyncingDefaultFont) return;
  const TCellFontInfo current = GetDefaultFont();
  TCellFontInfo font = current;
  if (!FDefaultFont->Family().empty()) font.Name = FDefaultFont->Family();
  font.Size = std::clamp(FDefaultFont->Size(), 1.0f, 409.0f);
  font.Bold = FDefaultFont->HasStyle(fsBold);
  font.Italic = FDefaultFont->HasStyle(fsItalic);
  if (!FDefaultFont->HasStyle(fsUnderline))
    font.Underline = usNone;
  else if (current.Underline == usNone)
    font.Underline = usSingle;
  font.Strikethrough = FDefaultFont->HasStyle(fsStrikeOut);
  if (!CorvaniteSameFontFace(font, current)) ApplyDefaultFont(font);
}

void TFmxCorvanite::ApplyDefaultFont(const TCellFontInfo& AFont) {
  if (CorvaniteSetWorkbookDefaultFont(FWorkbook.get(), AFont) && FGridView != nullptr) FGridView->InvalidateAll();
}

void TFmxCorvanite::AssignCellFontToHost(const TCellFontInfo& AFont) {
  const TScopedValue<bool> guard(FSyncingDefaultFont, true);
  TNotifyEvent handler = std::move(FDefaultFont->OnChanged);
  FDefaultFont->OnChanged = nullptr;
  if (!AFont.Name.empty()) FDefaultFont->SetFamily(AFont.Name);
  if (AFont.Size > 0) FDefaultFont->SetSize(AFont.Size);
  uint8_t style = 0;
  if (AFont.Bold) style |= fsBold;
  if (AFont.Italic) style |= fsItalic;
  if (AFont.Underline != usNone) style |= fsUnderline;
  if (AFont.Strikethrough) style |= fsStrikeOut;
  FDefaultFont->SetStyle(style);
  FDefaultFont->OnChanged = std::move(handler);
}

}  // namespace corvanite
