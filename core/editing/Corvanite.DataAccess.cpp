/*
 * Keeps listener and subject lists in step from both ends, so whichever component goes first
 * leaves no pointer to itself in the other. A dying component first leaves the lists of those it
 * listens to, then tells its own listeners one by one. A data source relies on this to drop its
 * pointer to a data set that is going away.
 */
#include "Corvanite.DataAccess.h"

#include <algorithm>

namespace corvanite {

namespace {

void Erase(std::vector<TDataComponent*>& AList, const TDataComponent* AItem) noexcept {
  AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
}

}  // namespace

TDataComponent::~TDataComponent() {
  for (TDataComponent* subject : FSubjects) Erase(subject->FListeners, this);
  FSubjects.clear();
  // A listener may drop itself (or others) while being told.
  while (!FListeners.empty()) {
    // The pair is unlinked on both sides before the call, so a RemoveFreeNotification from inside
    // Notification finds nothing left to undo.
    TDataComponent* listener = FListeners.back();
    FListeners.pop_back();
    Erase(listener->FSubjects, this);
    listener->Notification(this);
  }
}

void TDataComponent::FreeNotification(TDataComponent* AListener) {
  if (AListener == nullptr || AListener == this) return;
  if (std::find(FListeners.begin(), FListeners.end(), AListener) != FListeners.end()) return;
  FListeners.push_back(AListener);
  AListener->FSubjects.push_back(this);
}

void TDataComponent::RemoveFreeNotification(TDataComponent* AListener) noexcept {
  if (AListener == nullptr) return;
  Erase(FListeners, AListener);
  Erase(AListener->FSubjects, this);
}

void TDataComponent::Notification(TDataComponent*) {}

TDataSource::~TDataSource() { SetDataSet(nullptr); }

void TDataSource::SetDataSet(TDataSet* ADataSet) {
  if (ADataSet == FDataSet) return;
  if (FDataSet != nullptr) FDataSet->RemoveFreeNotification(this);
  FDataSet = ADataSet;
  if (FDataSet != nullptr) FDataSet->FreeNotification(this);
}

void TDataSource::Notification(TDataComponent* AComponent) {
  TDataComponent::Notification(AComponent);
  if (AComponent == FDataSet) FDataSet = nullptr;
}

}  // namespace corvanite
