#pragma once
// The assistant panel's settings file ("ai-settings.ini") and the protection
// of the API key stored in it: AES-256-GCM under a per-user secret key kept
// in a file of its own, so the key never reaches the settings file in the
// clear.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanite {

// A Windows-style INI text kept as its lines, so that sections, keys and
// comments it does not change are written back as they were read. Section
// and key names compare without regard to ASCII case.
class TDemoIniFile {
 public:
  [[nodiscard]] static TDemoIniFile Parse(std::string_view AText);
  // An absent file gives an empty one; an unreadable one raises.
  [[nodiscard]] static TDemoIniFile Load(const std::filesystem::path& APath);

  // The value of the key in the section, trimmed; empty when absent.
  [[nodiscard]] std::string Read(std::string_view ASection, std::string_view AKey) const;
  // The value of the first "key=value" line anywhere in the text.
  [[nodiscard]] std::string ReadPlainLine(std::string_view AKey) const;
  // Sets the key in the section (the section is appended when missing).
  void Write(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  // Removes the key's lines that stand before any section header.
  void RemoveSectionlessKey(std::string_view AKey);

  [[nodiscard]] std::string Text() const;
  // Writes through a temporary file of mode 0600 in the same folder, renamed
  // over the target; raises std::runtime_error with the reason.
  void SaveTo(const std::filesystem::path& APath) const;

 private:
  std::vector<std::string> FLines;
};

// The per-user secret key: 32 random bytes in their own file.
class EDemoSecretKey : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME (when absolute), else ~/.local/share, then corvanite/secret.key.
[[nodiscard]] std::filesystem::path DefaultDemoSecretKeyPath();
// Reads the key, or creates it (folder 0700, file 0600, exclusively) when it
// does not exist; refuses a folder or file not owned by the user, open to
// others, not of its kind, or of the wrong size.
[[nodiscard]] std::vector<uint8_t> LoadOrCreateDemoSecretKey(const std::filesystem::path& AFile);

inline constexpr std::string_view kProtectedValuePrefix = "enc:v1:";
[[nodiscard]] bool IsProtectedValue(std::string_view AStored) noexcept;
// "enc:v1:" + Base64(nonce (12) || ciphertext || tag (16)), AES-256-GCM with a
// fresh nonce and AAssociated (the setting's name) as associated data.
[[nodiscard]] std::string ProtectValue(std::string_view APlain, const std::vector<uint8_t>& AKey,
                                       std::string_view AAssociated);
// The plain text, or nothing when the value is not in the protected form or
// does not decrypt under the key (another user's file, a changed name, tampering).
[[nodiscard]] std::optional<std::string> UnprotectValue(std::string_view AStored, const std::vector<uint8_t>& AKey,
                                                        std::string_view AAssociated);

inline constexpr std::string_view kDemoSettingsFileName = "ai-settings.ini";
inline constexpr std::string_view kDemoSettingsSection = "AI";
inline constexpr char kStoredKeyUnreadable[] = "Stored API key could not be read; enter it again";

struct TDemoAISettings {
  std::string Provider;
  std::string BaseUrl;
  std::string ApiKey;
  std::string Model;
};

struct TDemoAISettingsRead {
  TDemoAISettings Values;
  // A protected key was stored that does not decrypt here: Values.ApiKey is
  // empty and StoredApiKey holds the value as stored, for a save to keep.
  bool KeyUnreadable = false;
  std::string StoredApiKey;
};

// Section "AI"; when "Provider" is empty there, plain "name=value" lines fill
// the keys still empty. A missing file gives empty values.
[[nodiscard]] TDemoAISettingsRead ReadDemoAISettings(const std::filesystem::path& APath,
                                                     const std::filesystem::path& ASecretKeyFile);
// Writes the four keys of section "AI" (other keys kept, sectionless lines of
// the four dropped), the key protected. An empty key with AKeepStoredKey
// non-empty writes that stored value back. Raises std::runtime_error.
void WriteDemoAISettings(const std::filesystem::path& APath, const TDemoAISettings& ASettings,
                         const std::filesystem::path& ASecretKeyFile, std::string_view AKeepStoredKey = {});

// Where the settings are read: beside the program when a file is there, else
// in the per-user configuration folder. Where they are written: beside the
// program when its folder is writable, else the configuration folder.
[[nodiscard]] std::filesystem::path DemoSettingsReadPath(const std::filesystem::path& AProgramDir,
                                                         const std::filesystem::path& AConfigDir);
[[nodiscard]] std::filesystem::path DemoSettingsWritePath(const std::filesystem::path& AProgramDir,
                                                          const std::filesystem::path& AConfigDir);

}  // namespace corvanite
