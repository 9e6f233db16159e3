#pragma once
// The edit history: commands that do and undo themselves, on an undo and a
// redo stack with a depth limit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corvanite.Base.Object.h"

namespace corvanite {

class IUndoCommand {
 public:
  virtual ~IUndoCommand() = default;
  // Performs (or performs again) the change.
  virtual void Execute() = 0;
  virtual void Undo() = 0;
  // A short text naming the change, for menus and tooltips.
  [[nodiscard]] virtual std::u16string Description() const = 0;
};

using IUndoCommandPtr = std::shared_ptr<IUndoCommand>;

class TUndoManager : public TObject {
 public:
  explicit TUndoManager(int32_t AMaxLevels);

  // Runs the command; when enabled, records it, empties the redo stack, trims
  // the oldest commands beyond MaxLevels and fires OnChanged. A command that
  // raises is not recorded.
  void ExecuteCommand(const IUndoCommandPtr& ACommand);
  [[nodiscard]] bool CanUndo() const noexcept { return FEnabled && !FUndoStack.empty(); }
  [[nodiscard]] bool CanRedo() const noexcept { return FEnabled && !FRedoStack.empty(); }
  // A step whose Undo (Redo: Execute) raises stays on its stack, the
  // exception passes to the caller and no event fires.
  void Undo();
  void Redo();
  void Clear();

  [[nodiscard]] int32_t MaxLevels() const noexcept { return FMaxLevels; }
  // A negative depth counts as 0. Takes effect at the next recorded command.
  void SetMaxLevels(int32_t AValue) noexcept { FMaxLevels = AValue < 0 ? 0 : AValue; }
  [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
  // Disabling stops recording and hides both stacks, which are kept.
  void SetEnabled(bool AValue) noexcept { FEnabled = AValue; }

  [[nodiscard]] size_t UndoCount() const noexcept { return FUndoStack.size(); }
  [[nodiscard]] size_t RedoCount() const noexcept { return FRedoStack.size(); }
  // The command Undo would revert, or null.
  [[nodiscard]] IUndoCommandPtr PeekUndo() const { return FUndoStack.empty() ? nullptr : FUndoStack.back(); }
  [[nodiscard]] IUndoCommandPtr PeekRedo() const { return FRedoStack.empty() ? nullptr : FRedoStack.back(); }

  TNotifyEvent OnChanged;

 private:
  void Changed();

  std::vector<IUndoCommandPtr> FUndoStack;
  std::vector<IUndoCommandPtr> FRedoStack;
  int32_t FMaxLevels = 0;
  bool FEnabled = true;
};

}  // namespace corvanite
