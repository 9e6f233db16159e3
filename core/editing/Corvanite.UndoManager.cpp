#include "Corvanite.UndoManager.h"

namespace corvanite {

TUndoManager::TUndoManager(int32_t AMaxLevels) { SetMaxLevels(AMaxLevels); }

void TUndoManager::Changed() {
  if (OnChanged) OnChanged(this);
}

void TUndoManager::ExecuteCommand(const IUndoCommandPtr& ACommand) {
  if (!ACommand) return;
  ACommand->Execute();
  if (!FEnabled) return;
  FUndoStack.push_back(ACommand);
  FRedoStack.clear();
  if (FUndoStack.size() > static_cast<size_t>(FMaxLevels))
    FUndoStack.erase(FUndoStack.begin(), FUndoStack.end() - FMaxLevels);
  Changed();
}

void TUndoManager::Undo() {
  if (!CanUndo()) return;
  IUndoCommandPtr command = std::move(FUndoStack.back());
  FUndoStack.pop_back();
  try {
    command->Undo();
  } catch (...) {
    // A failed step stays where it was, so the history still lists it.
    FUndoStack.push_back(std::move(command));
    throw;
  }
  FRedoStack.push_back(std::move(command));
  Changed();
}

void TUndoManager::Redo() {
  if (!CanRedo()) return;
  IUndoCommandPtr command = std::move(FRedoStack.back());
  FRedoStack.pop_back();
  try {
    command->Execute();
  } catch (...) {
    FRedoStack.push_back(std::move(command));
    throw;
  }
  FUndoStack.push_back(std::move(command));
  Changed();
}

void TUndoManager::Clear() {
  FUndoStack.clear();
  FRedoStack.clear();
  Changed();
}

}  // namespace corvanite
