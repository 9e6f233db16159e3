#pragma once
// The clipboard back-end of the Qt controls, over the application's
// QClipboard: plain text; "HTML Format" under a MIME type of its own (so that
// our copies read back byte for byte) and as text/html for other programs,
// which offer only the latter; pictures ("PNG") as image/png, and any image
// another program offers, re-encoded as PNG.

#include <cstdint>
#include <memory>
#include <string_view>

#include "Corvanite.Base.Clipboard.h"
#include "Corvanite.Qt.Export.h"

class QMimeData;

namespace corvanite {

// The clipboard format pictures travel in.
inline constexpr std::u16string_view kPngClipboardFormat = u"PNG";
// Pictures larger than this on a side are not pasted.
inline constexpr int32_t kMaxClipboardImageSide = 8192;

class CORVANITE_QT_API TQtClipboardBackend final : public IClipboardBackend {
 public:
  TQtClipboardBackend();
  ~TQtClipboardBackend() override;

  bool Open() override;
  void Close() override;
  void Clear() override;
  bool SetText(std::u16string_view AText) override;
  bool SetData(std::u16string_view AFormat, const std::vector<uint8_t>& ABytes) override;
  bool HasFormat(std::u16string_view AFormat) override;
  bool HasText() override;
  bool GetText(std::u16string& AText) override;
  bool GetData(std::u16string_view AFormat, std::vector<uint8_t>& ABytes) override;

 private:
  bool FOpen = false;
  std::unique_ptr<QMimeData> FPending;  // what the open session writes, handed over on Close
};

// Installs the Qt back-end for the process unless one is installed already.
CORVANITE_QT_API void EnsureQtClipboardBackend();

}  // namespace corvanite
