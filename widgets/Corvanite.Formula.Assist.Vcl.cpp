#include "Corvanite.Formula.Assist.Vcl.h"

#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Corvanite.Base.Math.h"
#include "Corvanite.Base.ScopedValue.h"
#include "Corvanite.Base.Text.h"
#include "Corvanite.Formula.Assist.h"
#include "Corvanite.InplaceRichEdit.h"
#include "Corvanite.VclCanvas.Internal.h"
#include "Corvanite.Workbook.h"

namespace corvanite {

namespace {

using vclcanvas::FromQString;
using vclcanvas::ToQString;

constexpr int kFormWidth = 220;
constexpr int kFormHeight = 140;
constexpr int kMaxFormHeight = 160;

// A defined name whose formula is a LAMBDA is called like a function.
bool IsLambdaFormula(std::u16string_view AFormula) {
  std::u16string_view f = TrimView(AFormula);
  if (!f.empty() && f.front() == u'=') f = TrimView(f.substr(1));
  constexpr std::u16string_view kLambda = u"LAMBDA";
  if (f.size() <= kLambda.size() || !SameTextAscii(f.substr(0, kLambda.size()), kLambda)) return false;
  return TrimView(f.substr(kLambda.size())).starts_with(u'(');
}

}  // namespace

// The form lives as a child of the editor's window, which may free it first.
struct TCorvaniteFormulaAssistPopup::TForm {
  QPointer<QFrame> Widget;
};

TCorvaniteFormulaAssistPopup::TCorvaniteFormulaAssistPopup() : FForm(std::make_unique<TForm>()) {}

TCorvaniteFormulaAssistPopup::~TCorvaniteFormulaAssistPopup() { delete FForm->Widget.data(); }

QWidget* TCorvaniteFormulaAssistPopup::Form() const noexcept { return FForm->Widget.data(); }

void TCorvaniteFormulaAssistPopup::Attach(TCorvaniteInplaceRichEdit* AEditor, TWorkbook* AWorkbook) {
  FEditor = AEditor;
  FWorkbook = AWorkbook;
  if (QFrame* form = FForm->Widget.data()) {
    // Presses on the list leave the focus where it is (with the editor).
    form->setFocusProxy(FEditor);
    FList->setFocusProxy(FEditor);
    FList->viewport()->setFocusProxy(FEditor);
  }
}

void TCorvaniteFormulaAssistPopup::EnsureForm(QWidget* AParent) {
  QFrame* form = FForm->Widget.data();
  if (form == nullptr) {
    form = new QFrame(AParent);
    form->setFrameShape(QFrame::Box);
    form->setFocusPolicy(Qt::NoFocus);
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->resize(kFormWidth, kFormHeight);
    form->hide();
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(1, 1, 1, 1);
    FList = new QListWidget(form);
    FList->setFocusPolicy(Qt::NoFocus);
    FList->viewport()->setFocusPolicy(Qt::NoFocus);
    FList->setFrameShape(QFrame::NoFrame);
    layout->addWidget(FList);
    QObject::connect(FList, &QListWidget::itemPressed, FList,
                     [this](QListWidgetItem* AItem) { FList->setCurrentItem(AItem); });
    QObject::connect(FList, &QListWidget::itemClicked, FList, [this](QListWidgetItem*) { ApplySelected(); });
    QObject::connect(FList, &QListWidget::itemDoubleClicked, FList, [this](QListWidgetItem*) { ApplySelected(); });
    FForm->Widget = form;
    Attach(FEditor, FWorkbook);
  } else if (form->parentWidget() != AParent) {
    form->setParent(AParent);
  }
}

void TCorvaniteFormulaAssistPopup::SetEnabled(bool AEnabled) {
  FEnabled = AEnabled;
  if (!AEnabled) Hide();
}

void TCorvaniteFormulaAssistPopup::Hide() {
  if (QFrame* form = FForm->Widget.data()) form->hide();
}

bool TCorvaniteFormulaAssistPopup::Visible() const {
  const QFrame* form = FForm->Widget.data();
  return form != nullptr && form->isVisible();
}

void TCorvaniteFormulaAssistPopup::UpdateFromEditor() {
  // The change an applied name makes leaves the list closed.
  if (FApplying) return;
  if (!FEnabled || FEditor == nullptr || !FEditor->isVisible() || !FEditor->IsFormulaEdit()) {
    Hide();
    return;
  }
  const std::u16string text = FEditor->GetPlainText();
  const std::u16string prefix = TFormulaAssist::AutocompletePrefix(text, FEditor->Document().Caret(), FPrefixStart);
  if (prefix.empty()) {
    Hide();
    return;
  }
  const std::vector<std::u16string> candidates = TFormulaAssist::AutocompleteCandidates(prefix, FWorkbook);
  if (candidates.empty()) {
    Hide();
    return;
  }
  QWidget* window = FEditor->window();
  EnsureForm(window);
  QFrame* form = FForm->Widget.data();
  FList->setUpdatesEnabled(false);
  FList->clear();
  const size_t count = std::min<size_t>(candidates.size(), kMaxItems);
  for (size_t i = 0; i < count; ++i) FList->addItem(ToQString(candidates[i]));
  FList->setCurrentRow(0);
  FList->setUpdatesEnabled(true);
  // Just below the editor, slightly indented.
  const QPoint anchor(std::max(2, RoundToInt(FEditor->width() * 0.05)), FEditor->height() + 2);
  form->move(FEditor->mapTo(window, anchor));
  const int itemHeight = std::max(1, FList->sizeHintForRow(0));
  form->resize(kFormWidth, std::min(kMaxFormHeight, static_cast<int>(count) * (itemHeight + 2) + 8));
  form->show();
  form->raise();
}

bool TCorvaniteFormulaAssistPopup::HandleKey(int& AKey, Qt::KeyboardModifiers) {
  if (!Visible()) return false;
  switch (AKey) {
    case Qt::Key_Escape:
      Hide();
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ApplySelected();
      break;
    case Qt::Key_Up:
      if (FList->currentRow() > 0) FList->setCurrentRow(FList->currentRow() - 1);
      break;
    case Qt::Key_Down:
      if (FList->currentRow() + 1 < FList->count()) FList->setCurrentRow(FList->currentRow() + 1);
      break;
    default:
      return false;
  }
  AKey = 0;
  return true;
}

std::u16string TCorvaniteFormulaAssistPopup::InsertionFor(const std::u16string& AName) const {
  if (!AName.empty() && AName.back() == u'!') return AName;
  const std::vector<std::u16string>& functions = TFormulaAssist::RegisteredFunctionNames();
  const bool function = std::any_of(functions.begin(), functions.end(),
                                    [&](const std::u16string& AFunction) { return SameTextAscii(AFunction, AName); });
  std::u16string formula;
  if (function || (FWorkbook != nullptr && FWorkbook->FindNamedFormula(AName, formula) && IsLambdaFormula(formula)))
    return AName + u"(";
  return AName;
}

void TCorvaniteFormulaAssistPopup::ApplySelected() {
  if (FEditor == nullptr || FList == nullptr) return;
  const QListWidgetItem* item = FList->currentItem();
  if (item == nullptr || item->text().isEmpty()) return;
  const std::u16string insertion = InsertionFor(FromQString(item->text()));
  const int32_t caret = FEditor->Document().Caret();
  const int32_t start = std::min(FPrefixStart, caret);
  Hide();
  {
    const TScopedValue<bool> guard(FApplying, true);
    FEditor->ReplaceTextAt(start, caret - start, insertion);
  }
  RestoreEditorFocus();
}

bool TCorvaniteFormulaAssistPopup::TryTabArgument(bool ABackward) {
  if (FEditor == nullptr || !FEditor->IsFormulaEdit()) return false;
  const int32_t caret = FEditor->Document().Caret();
  const int32_t next = TFormulaAssist::NextArgumentCaret(FEditor->GetPlainText(), caret, ABackward);
  if (next == caret) return false;
  FEditor->Document().SetSelection(next, 0);
  if (FEditor->OnChanged) FEditor->OnChanged(FEditor);
  FEditor->update();
  return true;
}

void TCorvaniteFormulaAssistPopup::RestoreEditorFocus() {
  if (FEditor != nullptr && FEditor->isVisible() && FEditor->isEnabled()) FEditor->setFocus(Qt::OtherFocusReason);
}

}  // namespace corvanite
