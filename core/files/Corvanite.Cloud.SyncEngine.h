#pragma once
// Keeps one workbook connected to a cloud document id: numbers the local
// cell patches and applies newer remote ones. Queued patches are never sent;
// Sync uploads the whole workbook and drops them.

#include <cstdint>
#include <string>
#include <vector>

#include "Corvanite.Types.h"

namespace corvanite {

class TWorkbook;
class TCorvaniteCloudApiClient;

struct TCellPatch {
  int32_t SheetIndex = 0;  // 0-based
  TCellAddress Address;
  TCellValue Value;
  int64_t Version = 0;
};

class TCorvaniteSyncEngine {
 public:
  // Neither the workbook nor the client is owned.
  TCorvaniteSyncEngine(TWorkbook* AWorkbook, TCorvaniteCloudApiClient* AApiClient);

  // Stores the id, downloads the document into the workbook and resets the
  // local version to 0.
  void Connect(const std::u16string& ADocumentId);
  // Queues a copy of the patch numbered with the next local version; the
  // workbook is not changed.
  void PushPatch(const TCellPatch& APatch);
  // A patch newer than the local version is stored in its cell (a fresh
  // cell: earlier style, format and rich text go) when its sheet exists, and
  // its version becomes the local one; older patches are ignored.
  void ApplyRemotePatch(const TCellPatch& APatch);
  // Uploads the workbook under the stored id and empties the queue.
  void Sync();

  [[nodiscard]] const std::u16string& DocumentId() const noexcept { return FDocumentId; }
  [[nodiscard]] int64_t LocalVersion() const noexcept { return FLocalVersion; }
  [[nodiscard]] const std::vector<TCellPatch>& PendingPatches() const noexcept { return FPendingPatches; }

 private:
  TWorkbook* FWorkbook;
  TCorvaniteCloudApiClient* FApiClient;
  std::u16string FDocumentId;
  int64_t FLocalVersion = 0;
  std::vector<TCellPatch> FPendingPatches;
};

}  // namespace corvanite
