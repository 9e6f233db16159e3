#pragma once
// The completion popup of formula editing: below the in-place editor, at
// most twelve function names, defined names, table names and sheet names
// that begin with the word before the caret. It never takes the keyboard
// focus: it is a raised child overlay of the editor's window that accepts no
// focus, the editor keeps the caret, and the host routes the editor's keys
// to HandleKey first. Choosing a name replaces the typed word with it; "("
// follows function names and names defined as a LAMBDA, a sheet name keeps
// its "!", any other name goes in as it is.

#include <cstdint>
#include <memory>
#include <string>

#include "Corvanite.Base.Object.h"

#include <Qt>

class QListWidget;
class QWidget;

namespace corvanite {

class TCorvaniteInplaceRichEdit;
class TWorkbook;

class TCorvaniteFormulaAssistPopup : public TObject {
 public:
  // At most this many names are listed.
  static constexpr int32_t kMaxItems = 12;

  TCorvaniteFormulaAssistPopup();
  ~TCorvaniteFormulaAssistPopup() override;
  TCorvaniteFormulaAssistPopup(const TCorvaniteFormulaAssistPopup&) = delete;
  TCorvaniteFormulaAssistPopup& operator=(const TCorvaniteFormulaAssistPopup&) = delete;

  // Neither is owned; the workbook (defined and sheet names) may be null.
  void Attach(TCorvaniteInplaceRichEdit* AEditor, TWorkbook* AWorkbook);
  [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
  // False also hides the popup.
  void SetEnabled(bool AEnabled);
  void Hide();
  [[nodiscard]] bool Visible() const;
  // Recomputes the list from the editor's text and caret; shows or hides it.
  void UpdateFromEditor();
  // While the list is shown: Escape hides it, Tab and Enter (with or without
  // Shift) apply the selection, Up and Down move it; each clears AKey and
  // answers true. Other keys and a hidden list answer false.
  bool HandleKey(int& AKey, Qt::KeyboardModifiers AShift);
  // Moves the caret to the next (previous) argument of the call around it;
  // false when there is none to go to.
  bool TryTabArgument(bool ABackward);
  // Replaces the typed word with the selected name, hides the list and hands
  // the focus back to the editor.
  void ApplySelected();
  void RestoreEditorFocus();

  // The popup window and its list, for the host's layout and for tests; null until first shown.
  [[nodiscard]] QWidget* Form() const noexcept;
  [[nodiscard]] QListWidget* List() const noexcept { return FList; }
  [[nodiscard]] int32_t PrefixStart() const noexcept { return FPrefixStart; }

 private:
  void EnsureForm(QWidget* AParent);
  // The text put in for a listed name.
  [[nodiscard]] std::u16string InsertionFor(const std::u16string& AName) const;

  struct TForm;
  std::unique_ptr<TForm> FForm;
  QListWidget* FList = nullptr;  // a child of the form
  TCorvaniteInplaceRichEdit* FEditor = nullptr;
  TWorkbook* FWorkbook = nullptr;
  int32_t FPrefixStart = 0;
  bool FEnabled = true;
  bool FApplying = false;
};

}  // namespace corvanite
