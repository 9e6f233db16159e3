#include "Corvanite.Cloud.SyncEngine.h"

#include "Corvanite.Cell.h"
#include "Corvanite.Cloud.ApiClient.h"
#include "Corvanite.Workbook.h"
#include "Corvanite.Worksheet.h"

namespace corvanite {

TCorvaniteSyncEngine::TCorvaniteSyncEngine(TWorkbook* AWorkbook, TCorvaniteCloudApiClient* AApiClient)
    : FWorkbook(AWorkbook), FApiClient(AApiClient) {}

void TCorvaniteSyncEngine::Connect(const std::u16string& ADocumentId) {
  FDocumentId = ADocumentId;
  FApiClient->DownloadDocument(FDocumentId, *FWorkbook);
  FLocalVersion = 0;
}

void TCorvaniteSyncEngine::PushPatch(const TCellPatch& APatch) {
  ++FLocalVersion;
  TCellPatch queued = APatch;
  queued.Version = FLocalVersion;
  FPendingPatches.push_back(std::move(queued));
}

void TCorvaniteSyncEngine::ApplyRemotePatch(const TCellPatch& APatch) {
  if (APatch.Version <= FLocalVersion) return;
  if (TWorksheet* sheet = FWorkbook->GetSheet(APatch.SheetIndex)) {
    TCell cell = TCell::CreateEmpty();
    cell.Value = APatch.Value;
    sheet->SetCell(APatch.Address, cell);
  }
  FLocalVersion = APatch.Version;
}

void TCorvaniteSyncEngine::Sync() {
  FApiClient->UploadDocument(FDocumentId, *FWorkbook);
  FPendingPatches.clear();
}

}  // namespace corvanite
