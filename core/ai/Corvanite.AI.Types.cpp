/*
 * Turns image bytes or files into attachments, builds chat messages and answers small questions
 * about a reply. An image from disk is size-checked, read and typed by its bytes or name, then
 * joins the path of bytes already in memory, where it becomes unbroken Base64. The message
 * builders share one helper for role and text and add images, tool calls or the call id on top. An
 * empty, oversized or missing image raises ECorvaniteAIError.
 */
#include "Corvanite.AI.Types.h"

#include "Corvanite.Base.Base64.h"
#include "Corvanite.Base.Text.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace corvanite {

namespace {

constexpr std::u16string_view kImageEmpty = u"Image data is empty";
constexpr std::u16string_view kImageNotFound = u"Image file not found: ";
constexpr size_t kMiB = 1024 * 1024;

// The length is tested first, so the loop never reads past the end and short data simply does not
// match.
bool StartsWithBytes(const std::vector<uint8_t>& ABytes, size_t AOffset, std::initializer_list<uint8_t> APrefix) {
  if (ABytes.size() < AOffset + APrefix.size()) return false;
  size_t i = AOffset;
  for (const uint8_t b : APrefix)
    if (ABytes[i++] != b) return false;
  return true;
}

[[noreturn]] void RaiseTooLarge(uintmax_t ASize) {
  // Rounds up, so one byte over the limit is reported as 9 MB, (8388609 + 1048575) / 1048576, and
  // not as 8 MB beside a maximum of 8 MB.
  const uintmax_t mb = (ASize + kMiB - 1) / kMiB;
  throw ECorvaniteAIError(u"Image is too large (" + IntToText(static_cast<int64_t>(mb)) + u" MB). Max is " +
                          IntToText(static_cast<int64_t>(kCorvaniteAIMaxImageBytes / kMiB)) + u" MB.");
}

TCorvaniteAIMessage MakeMessage(TCorvaniteAIRole ARole, std::u16string_view AText) {
  TCorvaniteAIMessage message;
  message.Role = ARole;
  message.Content = AText;
  return message;
}

}  // namespace

std::u16string TCorvaniteAIImagePart::SniffMime(const std::vector<uint8_t>& ABytes) {
  if (ABytes.size() >= 3) {
    if (StartsWithBytes(ABytes, 0, {0xFF, 0xD8, 0xFF})) return u"image/jpeg";
    if (StartsWithBytes(ABytes, 0, {0x89, 0x50, 0x4E, 0x47}) && ABytes.size() >= 8) return u"image/png";
    if (StartsWithBytes(ABytes, 0, {0x47, 0x49, 0x46})) return u"image/gif";
    if (StartsWithBytes(ABytes, 0, {0x42, 0x4D})) return u"image/bmp";
    // RIFF is a container that WAV and others use too, so the tag at offset 8 decides; a match
    // needs at least 12 bytes.
    if (StartsWithBytes(ABytes, 0, {0x52, 0x49, 0x46, 0x46}) && StartsWithBytes(ABytes, 8, {0x57, 0x45, 0x42, 0x50}))
      return u"image/webp";
  }
  return {};
}

std::u16string TCorvaniteAIImagePart::GuessMime(std::u16string_view AFileName, const std::vector<uint8_t>& ABytes) {
  if (std::u16string sniffed = SniffMime(ABytes); !sniffed.empty()) return sniffed;
  const size_t dot = AFileName.rfind(u'.');
  const size_t slash = AFileName.find_last_of(u"/\\");
  // A dot before the last separator belongs to a directory: in "dir.v2/photo" the dot is at 3 and
  // the slash at 6, so there is no extension and the name falls through to image/png.
  const std::u16string extension =
      dot == std::u16string_view::npos || (slash != std::u16string_view::npos && slash > dot)
          ? std::u16string()
          : AsciiLowerCase(AFileName.substr(dot));
  if (extension == u".jpg" || extension == u".jpeg") return u"image/jpeg";
  if (extension == u".gif") return u"image/gif";
  if (extension == u".bmp") return u"image/bmp";
  if (extension == u".webp") return u"image/webp";
  return u"image/png";
}

std::u16string TCorvaniteAIImagePart::DataUrl() const { return u"data:" + MimeType + u";base64," + Base64Data; }

TCorvaniteAIImagePart TCorvaniteAIImagePart::FromBytes(const std::vector<uint8_t>& ABytes, std::u16string_view AMimeType,
                                                       std::u16string_view AFileName) {
  if (ABytes.empty()) throw ECorvaniteAIError(std::u16string(kImageEmpty));
  if (ABytes.size() > kCorvaniteAIMaxImageBytes) RaiseTooLarge(ABytes.size());
  TCorvaniteAIImagePart part;
  // A type that is blank after trimming counts as not given and is guessed; any other is kept
  // without comparing it with the bytes.
  const std::u16string_view mime = TrimView(AMimeType);
  part.MimeType = mime.empty() ? GuessMime(AFileName, ABytes) : std::u16string(mime);
  // One unbroken line: the text goes into data URLs and JSON strings.
  std::string encoded = Base64Encode(ABytes);
  // Base64Encode breaks its lines after 76 characters: 58 bytes give 80 characters with one CR LF
  // to remove.
  std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
  part.Base64Data = Utf8ToUtf16(encoded);
  part.FileName = AFileName;
  return part;
}

TCorvaniteAIImagePart TCorvaniteAIImagePart::FromFile(const std::u16string& APath) {
  const std::filesystem::path path(Utf16ToUtf8(APath));
  std::error_code error;
  // The overload with an error code returns false instead of throwing, so a missing path, a
  // directory and a failed query share one message.
  if (!std::filesystem::is_regular_file(path, error)) throw ECorvaniteAIError(std::u16string(kImageNotFound) + APath);
  const uintmax_t size = std::filesystem::file_size(path, error);
  // Must precede the size test: on failure file_size returns the largest uintmax_t, which would be
  // reported as too large.
  if (error) throw ECorvaniteAIError(std::u16string(kImageNotFound) + APath);
  if (size > kCorvaniteAIMaxImageBytes) RaiseTooLarge(size);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ECorvaniteAIError(std::u16string(kImageNotFound) + APath);
  // Reads one byte past the checked size, so a file that grew since is refused too.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Asking for more bytes than the file holds normally leaves the stream in a failed state, so the
  // count, not the state, tells what arrived.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (bytes.size() > kCorvaniteAIMaxImageBytes) RaiseTooLarge(bytes.size());
  const std::u16string fileName = Utf8ToUtf16(path.filename().string());
  // The guess is never empty, so FromBytes takes it as given; an empty file gets this far and is
  // refused there.
  return FromBytes(bytes, GuessMime(APath, bytes), fileName);
}

TCorvaniteAIMessage TCorvaniteAIMessage::System(std::u16string_view AText) { return MakeMessage(airSystem, AText); }
TCorvaniteAIMessage TCorvaniteAIMessage::User(std::u16string_view AText) { return MakeMessage(airUser, AText); }
TCorvaniteAIMessage TCorvaniteAIMessage::UserWithImages(std::u16string_view AText,
                                                        std::vector<TCorvaniteAIImagePart> AImages) {
  TCorvaniteAIMessage message = MakeMessage(airUser, AText);
  message.Images = std::move(AImages);
  return message;
}
TCorvaniteAIMessage TCorvaniteAIMessage::Assistant(std::u16string_view AText) {
  return MakeMessage(airAssistant, AText);
}
TCorvaniteAIMessage TCorvaniteAIMessage::AssistantTools(std::u16string_view AText,
                                                        std::vector<TCorvaniteAIToolCall> ACalls) {
  TCorvaniteAIMessage message = MakeMessage(airAssistant, AText);
  message.ToolCalls = std::move(ACalls);
  return message;
}
TCorvaniteAIMessage TCorvaniteAIMessage::ToolResult(std::u16string_view ACallId, std::u16string_view AToolName,
                                                    std::u16string_view AResult) {
  TCorvaniteAIMessage message = MakeMessage(airTool, AResult);
  message.ToolCallId = ACallId;
  message.ToolName = AToolName;
  return message;
}

// Text of blanks alone counts as empty, a reply with only tool calls does not, and
// ReasoningContent has no say.
bool TCorvaniteAIChatResponse::IsEmpty() const noexcept { return ToolCalls.empty() && TrimView(Content).empty(); }

// Chat services name the token limit differently: "length" in the OpenAI style, "max_tokens" in
// Anthropic's.
bool TCorvaniteAIChatResponse::WasTruncated() const noexcept {
  return SameTextAscii(FinishReason, u"length") || SameTextAscii(FinishReason, u"max_tokens");
}

std::u16string_view CorvaniteAIRoleToString(TCorvaniteAIRole ARole) noexcept {
  switch (ARole) {
    case airSystem: return u"system";
    case airUser: return u"user";
    case airAssistant: return u"assistant";
    case airTool: return u"tool";
  }
  return u"user";
}

}  // namespace corvanite
