#pragma once
// The clipboard as the core sees it: a small back-end that the control
// installs for the process (a Qt control wraps QClipboard) and that tests
// replace with the in-memory one below. Formats other than plain text are
// named ("HTML Format") and carry bytes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

class IClipboardBackend {
 public:
  virtual ~IClipboardBackend() = default;
  // Takes the clipboard for the length of one operation; false when it cannot
  // be had (another program holds it). Every successful Open is followed by
  // one Close.
  [[nodiscard]] virtual bool Open() = 0;
  virtual void Close() = 0;
  // Removes every format; only while open.
  virtual void Clear() = 0;
  // Offer plain text or the bytes of a named format; only while open. False
  // when the format could not be set (the clipboard keeps the others).
  virtual bool SetText(std::u16string_view AText) = 0;
  virtual bool SetData(std::u16string_view AFormat, const std::vector<uint8_t>& ABytes) = 0;
  // Whether a format is on the clipboard; needs no Open.
  [[nodiscard]] virtual bool HasFormat(std::u16string_view AFormat) = 0;
  [[nodiscard]] virtual bool HasText() = 0;
  // Read plain text or a named format; only while open.
  [[nodiscard]] virtual bool GetText(std::u16string& AText) = 0;
  [[nodiscard]] virtual bool GetData(std::u16string_view AFormat, std::vector<uint8_t>& ABytes) = 0;
};

// The process-wide back-end; none until a control (or a test) installs one,
// and with none every clipboard operation fails quietly.
[[nodiscard]] std::shared_ptr<IClipboardBackend> ClipboardBackend();
void SetClipboardBackend(std::shared_ptr<IClipboardBackend> ABackend);

// A clipboard held in memory: headless hosts and tests.
class TMemoryClipboard final : public IClipboardBackend {
 public:
  bool Open() override;
  void Close() override;
  void Clear() override;
  bool SetText(std::u16string_view AText) override;
  bool SetData(std::u16string_view AFormat, const std::vector<uint8_t>& ABytes) override;
  bool HasFormat(std::u16string_view AFormat) override;
  bool HasText() override;
  bool GetText(std::u16string& AText) override;
  bool GetData(std::u16string_view AFormat, std::vector<uint8_t>& ABytes) override;

  // While busy, Open fails as when another program holds the clipboard.
  void SetBusy(bool ABusy) noexcept { FBusy = ABusy; }
  [[nodiscard]] bool IsOpen() const noexcept { return FOpen; }
  [[nodiscard]] size_t FormatCount() const noexcept { return FData.size() + (FText ? 1 : 0); }

 private:
  bool FBusy = false;
  bool FOpen = false;
  std::optional<std::u16string> FText;
  std::map<std::u16string, std::vector<uint8_t>, std::less<>> FData;
};

}  // namespace corvanite
