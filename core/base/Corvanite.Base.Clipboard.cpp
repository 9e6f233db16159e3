/*
 * Holds the process-wide clipboard back-end and implements the one kept in memory. There, changing
 * or reading contents requires a successful Open, while the format queries work at any time.
 */
#include "Corvanite.Base.Clipboard.h"

#include <utility>

namespace corvanite {

namespace {

// A local static is built on first use, so it is ready even for callers running during static
// initialisation.
std::shared_ptr<IClipboardBackend>& Backend() {
  static std::shared_ptr<IClipboardBackend> backend;
  return backend;
}

}  // namespace

std::shared_ptr<IClipboardBackend> ClipboardBackend() { return Backend(); }

// An empty pointer uninstalls the back-end; callers still holding the previous one keep it alive.
void SetClipboardBackend(std::shared_ptr<IClipboardBackend> ABackend) { Backend() = std::move(ABackend); }

bool TMemoryClipboard::Open() {
  // Opens do not nest: a second one fails until Close.
  if (FBusy || FOpen) return false;
  FOpen = true;
  return true;
}

void TMemoryClipboard::Close() { FOpen = false; }

void TMemoryClipboard::Clear() {
  if (!FOpen) return;
  FText.reset();
  FData.clear();
}

bool TMemoryClipboard::SetText(std::u16string_view AText) {
  if (!FOpen) return false;
  FText = std::u16string(AText);
  return true;
}

bool TMemoryClipboard::SetData(std::u16string_view AFormat, const std::vector<uint8_t>& ABytes) {
  if (!FOpen) return false;
  FData.insert_or_assign(std::u16string(AFormat), ABytes);
  return true;
}

bool TMemoryClipboard::HasFormat(std::u16string_view AFormat) { return FData.find(AFormat) != FData.end(); }

bool TMemoryClipboard::HasText() { return FText.has_value(); }

bool TMemoryClipboard::GetText(std::u16string& AText) {
  // Cleared before the checks, so a failed read leaves no old text with the caller.
  AText.clear();
  if (!FOpen || !FText) return false;
  AText = *FText;
  return true;
}

bool TMemoryClipboard::GetData(std::u16string_view AFormat, std::vector<uint8_t>& ABytes) {
  ABytes.clear();
  if (!FOpen) return false;
  const auto it = FData.find(AFormat);
  if (it == FData.end()) return false;
  ABytes = it->second;
  return true;
}

}  // namespace corvanite
