#include "Corvanite.Workbook.h"

#include <algorithm>

#include "Corvanite.Base.Exception.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Olap.h"
#include "Corvanite.Pivot.h"
#include "Corvanite.Structure.h"
#include "Corvanite.StyleSheet.h"
#include "Corvanite.Theme.h"
#include "Corvanite.UndoManager.h"

namespace corvanite {

namespace {

constexpr int32_t kUndoDepth = 100;
constexpr char16_t kOnlyVisibleSheetMessage[] = u"Cannot hide the only visible worksheet";

}  // namespace

TCorvaniteWorkbookClearedProc& CorvaniteNotifyWorkbookCleared() {
  static TCorvaniteWorkbookClearedProc hook;
  return hook;
}

TCorvaniteCellEditBlockedFunc& CorvaniteCellEditBlocked() {
  static TCorvaniteCellEditBlockedFunc hook;
  return hook;
}

TCorvaniteSheetRemovedProc& CorvaniteNotifySheetRemoved() {
  static TCorvaniteSheetRemovedProc hook;
  return hook;
}

TWorkbook::TWorkbook()
    : FStyleSheet(std::make_unique<TCorvaniteStyleSheet>()),
      FTheme(std::make_unique<TCorvaniteTheme>()),
      FUndoManager(std::make_unique<TUndoManager>(kUndoDepth)),
      FPivotCaches(std::make_unique<TPivotCacheList>()),
      FConnections(std::make_unique<TOlapConnectionList>()) {
  NewWorkbook();
}

TWorkbook::~TWorkbook() {
  NotifyCleared();
  // The members then go in reverse order: web cache first, sheets last.
}

void TWorkbook::NotifyCleared() {
  if (const auto& hook = CorvaniteNotifyWorkbookCleared()) hook(this);
}

void TWorkbook::NewWorkbook() {
  NotifyCleared();
  FSheets.clear();
  AddSheet(u"Sheet1");
  FActiveSheetIndex = 0;
  FStyleSheet->Clear();
  FTheme->SetDefaultOfficeTheme();
  FNamedFormulas.clear();
  FNameSpellings.clear();
  FPivotCaches->Clear();
  FConnections->Clear();
  FWebCache.Clear();
  FWebFetchAllowed = true;
  FWebFetchNoticePending = false;
  FModified = false;
  FUpdateLock = 0;
  FPendingModified = false;
  StructureProtected = false;
  WindowsProtected = false;
  ProtectionHash = {};
  SetDate1904(false);
  Iteration = {};
  MacroProject.clear();
  FUndoManager->Clear();
}

void TWorkbook::WireSheet(TWorksheet& ASheet) {
  // SheetChanged reads neither cell (it only marks the workbook modified),
  // so writes need not build them.
  ASheet.OnChange = TCellBlindChangeHandler{
      [](void* ABook, TObject*, const TCellAddress&) { static_cast<TWorkbook*>(ABook)->MarkModified(); }, this};
  ASheet.SetDate1904(FDate1904);
  ASheet.SetWorkbook(this);
}

void TWorkbook::SetDate1904(bool AValue) noexcept {
  FDate1904 = AValue;
  for (const auto& sheet : FSheets) sheet->SetDate1904(AValue);
}

TWorksheet* TWorkbook::AddSheet(std::u16string AName) {
  auto sheet = std::make_unique<TWorksheet>(std::move(AName));
  WireSheet(*sheet);
  FSheets.push_back(std::move(sheet));
  return FSheets.back().get();
}

void TWorkbook::TakeContentFrom(TWorkbook& ASource) {
  if (&ASource == this) return;
  NotifyCleared();
  FSheets = std::move(ASource.FSheets);
  for (const auto& sheet : FSheets) WireSheet(*sheet);
  FActiveSheetIndex = FSheets.empty() ? 0 : std::clamp(ASource.FActiveSheetIndex, 0, SheetCount() - 1);
  std::swap(*FStyleSheet, *ASource.FStyleSheet);
  std::swap(*FTheme, *ASource.FTheme);
  FNamedFormulas = std::move(ASource.FNamedFormulas);
  FNameSpellings = std::move(ASource.FNameSpellings);
  std::swap(*FPivotCaches, *ASource.FPivotCaches);
  std::swap(*FConnections, *ASource.FConnections);
  StructureProtected = ASource.StructureProtected;
  WindowsProtected = ASource.WindowsProtected;
  ProtectionHash = std::move(ASource.ProtectionHash);
  SetDate1904(ASource.FDate1904);
  Iteration = ASource.Iteration;
  MacroProject = std::move(ASource.MacroProject);
  FModified = ASource.FModified;
  FPendingModified = false;
  FWebCache.Clear();
  FWebFetchAllowed = false;
  FWebFetchNoticePending = true;
  FUndoManager->Clear();
  // The source becomes a fresh workbook again (its hook call finds it empty).
  ASource.FSheets.clear();
  ASource.NewWorkbook();
}

void TWorkbook::RemoveSheet(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= SheetCount()) return;
  // Undo commands name sheets by index: after a removal outside the history
  // they would write into the wrong sheet, so the history goes.
  FUndoManager->Clear();
  (void)DetachSheet(AIndex);
}

std::unique_ptr<TWorksheet> TWorkbook::DetachSheet(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= SheetCount()) return nullptr;
  TWorksheet* sheet = FSheets[static_cast<size_t>(AIndex)].get();
  // References over several sheets that end at this one end at its neighbour.
  std::vector<std::u16string> names;
  names.reserve(FSheets.size());
  for (const auto& s : FSheets) names.push_back(s->Name);
  for (const auto& s : FSheets)
    if (s.get() != sheet)
      s->RewriteCellFormulas([&](std::u16string_view AFormula, bool& AChanged) {
        return RemoveSheetFromSpans(AFormula, names, AIndex, AChanged);
      });
  if (const auto& hook = CorvaniteNotifySheetRemoved()) hook(this, sheet);
  if (OnSheetRemoved) OnSheetRemoved(this, sheet);
  std::unique_ptr<TWorksheet> taken = std::move(FSheets[static_cast<size_t>(AIndex)]);
  FSheets.erase(FSheets.begin() + AIndex);
  if (FActiveSheetIndex >= SheetCount()) FActiveSheetIndex = std::max(0, SheetCount() - 1);
  taken->SetWorkbook(nullptr);
  MarkModified();
  return taken;
}

TWorksheet* TWorkbook::AttachSheet(std::unique_ptr<TWorksheet> ASheet, int32_t AIndex) {
  if (ASheet == nullptr) return nullptr;
  WireSheet(*ASheet);
  const int32_t at = std::clamp(AIndex, 0, SheetCount());
  FSheets.insert(FSheets.begin() + at, std::move(ASheet));
  MarkModified();
  return FSheets[static_cast<size_t>(at)].get();
}

void TWorkbook::MoveSheet(int32_t AFromIndex, int32_t AToIndex) {
  if (ReorderSheet(AFromIndex, AToIndex)) FUndoManager->Clear();
}

bool TWorkbook::ReorderSheet(int32_t AFromIndex, int32_t AToIndex) {
  if (AFromIndex < 0 || AFromIndex >= SheetCount() || AToIndex < 0 || AToIndex >= SheetCount() ||
      AFromIndex == AToIndex)
    return false;
  auto sheet = std::move(FSheets[static_cast<size_t>(AFromIndex)]);
  FSheets.erase(FSheets.begin() + AFromIndex);
  FSheets.insert(FSheets.begin() + AToIndex, std::move(sheet));
  return true;
}

void TWorkbook::SetActiveSheetIndex(int32_t AIndex) noexcept {
  if (AIndex >= 0 && AIndex < SheetCount()) FActiveSheetIndex = AIndex;
}

TWorksheet* TWorkbook::FindSheet(std::u16string_view AName) const noexcept {
  for (const auto& s : FSheets)
    if (SameTextAscii(s->Name, AName)) return s.get();
  return nullptr;
}

int32_t TWorkbook::IndexOfSheet(const TWorksheet* ASheet) const noexcept {
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (FSheets[i].get() == ASheet) return static_cast<int32_t>(i);
  return -1;
}

int32_t TWorkbook::VisibleSheetCount() const noexcept {
  return static_cast<int32_t>(
      std::count_if(FSheets.begin(), FSheets.end(), [](const auto& s) { return s->Visibility == svVisible; }));
}

int32_t TWorkbook::FirstVisibleSheetIndex() const noexcept {
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (FSheets[i]->Visibility == svVisible) return static_cast<int32_t>(i);
  return -1;
}

void TWorkbook::EnsureActiveSheetVisible() noexcept {
  const TWorksheet* active = ActiveSheet();
  if (active != nullptr && active->IsVisible()) return;
  const int32_t first = FirstVisibleSheetIndex();
  if (first >= 0)
    FActiveSheetIndex = first;
  else if (!FSheets.empty())
    FActiveSheetIndex = 0;
}

void TWorkbook::SetSheetVisibility(int32_t AIndex, TSheetVisibility AVisibility) {
  TWorksheet* sheet = GetSheet(AIndex);
  if (sheet == nullptr || sheet->Visibility == AVisibility) return;
  if (AVisibility != svVisible && sheet->IsVisible() && VisibleSheetCount() < 2)
    throw Exception(kOnlyVisibleSheetMessage);
  sheet->Visibility = AVisibility;
  if (AIndex == FActiveSheetIndex && AVisibility != svVisible) EnsureActiveSheetVisible();
  MarkModified();
}

std::u16string TWorkbook::NormalizeDefinedName(std::u16string_view AName) {
  std::u16string key;
  for (char16_t c : TrimView(AName))
    if (c != u'$') key += AsciiUpper(c);
  return key;
}

void TWorkbook::SetNamedFormula(std::u16string_view AName, std::u16string_view AFormula) {
  std::u16string key = NormalizeDefinedName(AName);
  if (key.empty()) return;
  std::u16string formula = Trim(AFormula);
  if (!formula.empty() && formula[0] != u'=') formula.insert(formula.begin(), u'=');
  std::u16string spelling;
  for (char16_t c : TrimView(AName))
    if (c != u'$') spelling += c;
  FNameSpellings[key] = std::move(spelling);
  FNamedFormulas[std::move(key)] = std::move(formula);
}

std::u16string TWorkbook::DefinedNameSpelling(std::u16string_view AName) const {
  std::u16string key = NormalizeDefinedName(AName);
  const auto it = FNameSpellings.find(key);
  return it != FNameSpellings.end() ? it->second : key;
}

bool TWorkbook::FindNamedFormula(std::u16string_view AName, std::u16string& AFormula) const {
  AFormula.clear();
  const auto it = FNamedFormulas.find(NormalizeDefinedName(AName));
  if (it == FNamedFormulas.end()) return false;
  AFormula = it->second;
  return true;
}

bool TWorkbook::RemoveNamedFormula(std::u16string_view AName) {
  const std::u16string key = NormalizeDefinedName(AName);
  FNameSpellings.erase(key);
  return !key.empty() && FNamedFormulas.erase(key) > 0;
}

void TWorkbook::EndUpdate() {
  if (FUpdateLock <= 0) return;
  if (--FUpdateLock == 0 && FPendingModified) {
    FPendingModified = false;
    FModified = true;
    if (OnModified) OnModified(this);
  }
}

void TWorkbook::MarkModified() {
  FModified = true;
  if (FUpdateLock > 0) {
    FPendingModified = true;
    return;
  }
  if (OnModified) OnModified(this);
}

void TWorkbook::ClearModified() noexcept {
  FModified = false;
  FPendingModified = false;
}

void TWorkbook::SheetChanged(TObject*, const TCellAddress&, const TCell&, const TCell&) { MarkModified(); }

bool TWorkbook::TryGetWebCache(const std::u16string& AUrl, std::u16string& ABody) const {
  return FWebCache.TryGet(AUrl, ABody);
}

void TWorkbook::PutWebCache(const std::u16string& AUrl, std::u16string ABody) { FWebCache.Put(AUrl, std::move(ABody)); }

}  // namespace corvanite
