/*
 * Stores the AI settings in an INI file, with the API key encrypted by AES-256-GCM under a random
 * key that lives in a private file of its own. Reading picks a path, parses the lines, falls back
 * to an older layout without sections, and decrypts the API key. Writing loads the file again,
 * changes its own entries and swaps the whole file in by a rename, so other lines survive. An API
 * key that cannot be decrypted is handed back in its stored form, and the caller can pass it to
 * the next save so that it is not lost.
 */
#include "Corvanite.Demo.Settings.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "Corvanite.Base.Base64.h"

namespace corvanite {
namespace {

// AES-256 takes a 32-byte key; 12 and 16 bytes are the usual GCM nonce and tag. Stored values are
// cut apart by these sizes, so a change makes existing ones unreadable.
constexpr size_t kSecretKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// The result points into AText and lives no longer than it. Text of blanks alone returns early,
// because substr with npos as its start would throw.
std::string_view TrimView(std::string_view AText) {
  const auto first = AText.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = AText.find_last_not_of(" \t\r\n");
  return AText.substr(first, last - first + 1);
}

// Folds the letters A to Z only and compares other bytes exactly, so the result does not depend on
// the locale: "apikey" matches "ApiKey".
bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    auto lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view ALine) {
  const std::string_view line = TrimView(ALine);
  // The size test also keeps front() and back() off an empty line. "[]" passes and yields an empty
  // name, which is not the same as no section.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return TrimView(line.substr(1, line.size() - 2));
}

bool IsComment(std::string_view ALine) {
  const std::string_view line = TrimView(ALine);
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key and value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view ALine) {
  // Comments and section lines are ruled out first, since "#a=1" and "[a=b]" contain an equals
  // sign too.
  if (IsComment(ALine) || SectionOf(ALine)) return std::nullopt;
  // The first equals sign divides the line, so a value may contain more: "Model=a=b" gives "Model"
  // and "a=b". An empty value is still an entry; an empty key is not.
  const auto eq = ALine.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = TrimView(ALine.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return std::make_pair(key, TrimView(ALine.substr(eq + 1)));
}

// The error number is a parameter so that a caller can save it before its cleanup calls overwrite
// errno.
std::string ErrnoText(const std::string& AWhat, const std::filesystem::path& APath, int AErrno) {
  std::string text = AWhat;
  text += " ";
  text += APath.string();
  text += ": ";
  text += std::strerror(AErrno);
  return text;
}

// A folder or file of ours: owned by the user, of the kind expected, closed to others.
void CheckPrivate(const struct stat& AInfo, bool AFolder, const std::filesystem::path& APath) {
  const bool kindOk = AFolder ? S_ISDIR(AInfo.st_mode) : S_ISREG(AInfo.st_mode);
  if (!kindOk) throw EDemoSecretKey("Secret key " + APath.string() + " is not a " + (AFolder ? "folder" : "file"));
  if (AInfo.st_uid != ::geteuid()) throw EDemoSecretKey("Secret key " + APath.string() + " is not owned by the user");
  // The mask covers all group and other bits: mode 0600 leaves 0 and passes, 0644 leaves 044 and
  // is refused.
  if ((AInfo.st_mode & 077) != 0) throw EDemoSecretKey("Secret key " + APath.string() + " is open to other users");
}

// Owns a descriptor and closes it when the scope ends, also by an exception. Copying is barred
// because two owners would close the same number twice.
struct TFd {
  int Fd = -1;
  explicit TFd(int AFd) : Fd(AFd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::vector<uint8_t> ReadSecretKey(const std::filesystem::path& AFile) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below go through
  // the open descriptor, so the file examined is the file read.
  const TFd fd(::open(AFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Fd < 0) throw EDemoSecretKey(ErrnoText("Cannot open secret key", AFile, errno));
  struct stat info {};
  if (::fstat(fd.Fd, &info) != 0) throw EDemoSecretKey(ErrnoText("Cannot inspect secret key", AFile, errno));
  CheckPrivate(info, false, AFile);
  if (static_cast<size_t>(info.st_size) != kSecretKeySize)
    throw EDemoSecretKey("Secret key " + AFile.string() + " has the wrong size");
  std::vector<uint8_t> key(kSecretKeySize);
  size_t got = 0;
  // read() may deliver less than asked, say 20 bytes and then 12, so the loop goes on until the
  // key is full. A signal just repeats the call. End of file sets no errno, hence EIO.
  while (got < key.size()) {
    const ssize_t n = ::read(fd.Fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EDemoSecretKey(ErrnoText("Cannot read secret key", AFile, n < 0 ? errno : EIO));
    got += static_cast<size_t>(n);
  }
  return key;
}

// Continues after short writes and interruptions. On false, errno is that of the failed write, and
// part of the data may already be in the file.
bool WriteAll(int AFd, const void* AData, size_t ASize) {
  const auto* bytes = static_cast<const uint8_t*>(AData);
  while (ASize > 0) {
    const ssize_t n = ::write(AFd, bytes, ASize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    ASize -= static_cast<size_t>(n);
  }
  return true;
}

// The key is written whole to a private temporary file, then linked to its
// name, which fails when the name exists: nobody ever reads half a key, and
// of two programs creating it at once one wins and the other reads its key.
void CreateSecretKey(const std::filesystem::path& AFile) {
  std::vector<uint8_t> key(kSecretKeySize);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    throw EDemoSecretKey("No random bytes for the secret key");
  std::string temp = AFile.string();
  // mkstemp fills in the six X characters in place. The file sits beside the final name because a
  // hard link cannot cross file systems.
  temp += ".XXXXXX";
  const int raw = ::mkstemp(temp.data());
  if (raw < 0) throw EDemoSecretKey(ErrnoText("Cannot create secret key", AFile, errno));
  const TFd fd(raw);
  // The chain stops at the first failure, so the errno saved next belongs to that step. The data
  // is synced before the file gets its final name.
  const bool written = ::fchmod(fd.Fd, 0600) == 0 && WriteAll(fd.Fd, key.data(), key.size()) && ::fsync(fd.Fd) == 0;
  const int writeErrno = errno;
  // Wipes the key from memory before either outcome, by a call the compiler may not drop as a
  // useless write.
  OPENSSL_cleanse(key.data(), key.size());
  if (!written) {
    ::unlink(temp.c_str());
    throw EDemoSecretKey(ErrnoText("Cannot write secret key", AFile, writeErrno));
  }
  const int linked = ::link(temp.c_str(), AFile.c_str());
  const int linkErrno = errno;
  ::unlink(temp.c_str());
  // EEXIST is no failure: another program was first, this key is discarded, and the caller reads
  // the one in place.
  if (linked != 0 && linkErrno != EEXIST) throw EDemoSecretKey(ErrnoText("Cannot create secret key", AFile, linkErrno));
}

void EnsurePrivateFolder(const std::filesystem::path& AFolder) {
  std::error_code ec;
  // The error is ignored here, since a missing parent makes the mkdir below fail and report it.
  // Parents get default permissions; only the last folder is made private.
  std::filesystem::create_directories(AFolder.parent_path(), ec);
  if (::mkdir(AFolder.c_str(), 0700) != 0 && errno != EEXIST)
    throw EDemoSecretKey(ErrnoText("Cannot create folder", AFolder, errno));
  struct stat info {};
  // An existing folder is held to the same rules as a new one. lstat does not follow a symbolic
  // link, so a link in the folder's place fails the kind check.
  if (::lstat(AFolder.c_str(), &info) != 0) throw EDemoSecretKey(ErrnoText("Cannot inspect folder", AFolder, errno));
  CheckPrivate(info, true, AFolder);
}

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipherContext NewCipherContext() {
  TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw std::runtime_error("No cipher context");
  return context;
}

// OpenSSL receives the key as a bare pointer and reads 32 bytes from it, so a shorter vector would
// be read past its end.
void CheckKeySize(const std::vector<uint8_t>& AKey) {
  if (AKey.size() != kSecretKeySize) throw std::invalid_argument("The secret key must be 32 bytes");
}

}  // namespace

// ---- INI text ----

TDemoIniFile TDemoIniFile::Parse(std::string_view AText) {
  // Lines are kept as they stand, comments and blanks included, so that a later save can write
  // them back.
  TDemoIniFile file;
  // A UTF-8 byte order mark would otherwise stick to the first line and hide a section name there.
  if (AText.size() >= 3 && AText.substr(0, 3) == "\xEF\xBB\xBF") AText.remove_prefix(3);
  size_t start = 0;
  while (start < AText.size()) {
    size_t end = AText.find('\n', start);
    // The last line may lack a newline. A final newline adds no empty line: "a\n" gives one line.
    if (end == std::string_view::npos) end = AText.size();
    std::string_view line = AText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.FLines.emplace_back(line);
    start = end + 1;
  }
  return file;
}

TDemoIniFile TDemoIniFile::Load(const std::filesystem::path& APath) {
  std::error_code ec;
  // A missing file is an empty set of lines, so a first save needs no special case.
  if (!std::filesystem::exists(APath, ec)) return {};
  std::ifstream in(APath, std::ios::binary);
  if (!in) throw std::runtime_error(ErrnoText("Cannot read", APath, errno));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text);
}

// The first match wins, and a section that occurs twice is searched in both places. A missing key
// and an empty value both give an empty string.
std::string TDemoIniFile::Read(std::string_view ASection, std::string_view AKey) const {
  bool inSection = false;
  for (const std::string& line : FLines) {
    if (const auto section = SectionOf(line)) {
      inSection = SameAsciiText(*section, ASection);
      continue;
    }
    if (!inSection) continue;
    if (const auto entry = EntryOf(line); entry && SameAsciiText(entry->first, AKey)) return std::string(entry->second);
  }
  return {};
}

// Ignores section lines altogether, so it finds the first such key anywhere in the file.
std::string TDemoIniFile::ReadPlainLine(std::string_view AKey) const {
  for (const std::string& line : FLines)
    if (const auto entry = EntryOf(line); entry && SameAsciiText(entry->first, AKey)) return std::string(entry->second);
  return {};
}

// Replaces the entry in place, else adds it to the section, else adds the section at the end.
// Writing y to "[A]", "x=1", "", "[B]" moves insertAt from 1 to 2, so the line lands after "x=1"
// and the blank line still parts the sections.
void TDemoIniFile::Write(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  std::string newLine(AKey);
  newLine += '=';
  newLine += AValue;
  bool inSection = false;
  size_t insertAt = FLines.size();
  bool found = false;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (const auto section = SectionOf(FLines[i])) {
      if (inSection) break;
      inSection = SameAsciiText(*section, ASection);
      if (inSection) {
        found = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    if (const auto entry = EntryOf(FLines[i]); entry && SameAsciiText(entry->first, AKey)) {
      // The whole line is replaced, so the key takes the spelling given here and spaces around the
      // equals sign go.
      FLines[i] = newLine;
      return;
    }
    if (!TrimView(FLines[i]).empty()) insertAt = i + 1;
  }
  if (!found) {
    while (!FLines.empty() && TrimView(FLines.back()).empty()) FLines.pop_back();
    // After the trailing blank lines are dropped, exactly one separates the new section from what
    // precedes it; an empty file gets none.
    if (!FLines.empty()) FLines.emplace_back();
    std::string header = "[";
    header += ASection;
    header += ']';
    FLines.push_back(std::move(header));
    FLines.push_back(std::move(newLine));
    return;
  }
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
}

// Stops at the first section line, so entries inside sections are untouched. Duplicates all go:
// after an erase the next line has moved to the same index, which is why i stays put.
void TDemoIniFile::RemoveSectionlessKey(std::string_view AKey) {
  for (size_t i = 0; i < FLines.size();) {
    if (SectionOf(FLines[i])) return;
    if (const auto entry = EntryOf(FLines[i]); entry && SameAsciiText(entry->first, AKey)) {
      FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

// Every line ends in a bare line feed, so a file read with CRLF endings is saved without the CR.
std::string TDemoIniFile::Text() const {
  std::string text;
  for (const std::string& line : FLines) {
    text += line;
    text += '\n';
  }
  return text;
}

// Writes a temporary file and renames it over the target, so a reader finds the old text or the
// new one, not a mixture. Both are in one folder because rename cannot cross file systems. The
// saved file is private to its owner whatever the mode was before.
void TDemoIniFile::SaveTo(const std::filesystem::path& APath) const {
  const std::filesystem::path folder = APath.has_parent_path() ? APath.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string tempName = ".";
  tempName += APath.filename().string();
  tempName += ".XXXXXX";
  std::string temp = (folder / tempName).string();
  const int raw = ::mkstemp(temp.data());
  if (raw < 0) throw std::runtime_error(ErrnoText("Cannot write", APath, errno));
  const std::string text = Text();
  bool written = false;
  int failure = 0;
  {
    const TFd fd(raw);
    written = ::fchmod(fd.Fd, 0600) == 0 && WriteAll(fd.Fd, text.data(), text.size()) && ::fsync(fd.Fd) == 0;
    // Saved before the block ends, because closing the descriptor may change errno. The block also
    // closes the file before the rename.
    failure = errno;
  }
  if (written && ::rename(temp.c_str(), APath.c_str()) == 0) return;
  if (written) failure = errno;
  ::unlink(temp.c_str());
  throw std::runtime_error(ErrnoText("Cannot write", APath, failure));
}

// ---- secret key ----

std::filesystem::path DefaultDemoSecretKeyPath() {
  std::filesystem::path base;
  // A relative or empty XDG_DATA_HOME is passed over in favour of the home folder, so the key's
  // place does not depend on the working folder.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') throw EDemoSecretKey("No home folder for the secret key");
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / "corvanite" / "secret.key";
}

// The folder is verified before anything in it is used. The key is read from the file even right
// after its creation, because a second program may have put its own key there first.
std::vector<uint8_t> LoadOrCreateDemoSecretKey(const std::filesystem::path& AFile) {
  EnsurePrivateFolder(AFile.parent_path());
  struct stat info {};
  if (::lstat(AFile.c_str(), &info) != 0) {
    // A new key is made only when the file is truly absent; any other error must not lead to a
    // replacement.
    if (errno != ENOENT) throw EDemoSecretKey(ErrnoText("Cannot inspect secret key", AFile, errno));
    CreateSecretKey(AFile);
  }
  return ReadSecretKey(AFile);
}

// ---- protected values ----

bool IsProtectedValue(std::string_view AStored) noexcept {
  return AStored.substr(0, kProtectedValuePrefix.size()) == kProtectedValuePrefix;
}

// The result is the prefix and the Base64 of nonce, ciphertext and tag. A 20-byte text packs into
// 12 + 20 + 16 = 48 bytes, with the tag at offset 32. The nonce is fresh for each call, since GCM
// must not reuse one under the same key. AAssociated is authenticated but not stored, so
// decryption needs the same text again.
std::string ProtectValue(std::string_view APlain, const std::vector<uint8_t>& AKey, std::string_view AAssociated) {
  CheckKeySize(AKey);
  std::vector<uint8_t> packed(kNonceSize + APlain.size() + kTagSize);
  if (RAND_bytes(packed.data(), static_cast<int>(kNonceSize)) != 1) throw std::runtime_error("No random bytes");
  const TCipherContext context = NewCipherContext();
  int length = 0;
  // The order is fixed: key and nonce, then the associated data (an update with no output), then
  // the text, and the tag only after the final step.
  const bool ok =
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), packed.data()) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const uint8_t*>(AAssociated.data()),
                        static_cast<int>(AAssociated.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), packed.data() + kNonceSize, &length,
                        reinterpret_cast<const uint8_t*>(APlain.data()), static_cast<int>(APlain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), packed.data() + kNonceSize + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          packed.data() + kNonceSize + APlain.size()) == 1;
  if (!ok) throw std::runtime_error("Encryption failed");
  std::string stored(kProtectedValuePrefix);
  stored += Base64Encode(packed);
  return stored;
}

// A missing prefix, broken Base64, too few bytes, another key, other associated data or altered
// content all give no value. Exceptions remain for a key of the wrong size or a missing cipher
// context.
std::optional<std::string> UnprotectValue(std::string_view AStored, const std::vector<uint8_t>& AKey,
                                          std::string_view AAssociated) {
  CheckKeySize(AKey);
  if (!IsProtectedValue(AStored)) return std::nullopt;
  std::vector<uint8_t> packed;
  try {
    packed = Base64Decode(AStored.substr(kProtectedValuePrefix.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Without this test the unsigned subtraction below would wrap round. Exactly 28 bytes is valid
  // and stands for an empty text.
  if (packed.size() < kNonceSize + kTagSize) return std::nullopt;
  const size_t cipherSize = packed.size() - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  const TCipherContext context = NewCipherContext();
  int length = 0;
  // The tag has to be set before the final step, which compares it. Until that step succeeds, the
  // bytes in plain are unverified.
  const bool ok =
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, AKey.data(), packed.data()) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const uint8_t*>(AAssociated.data()),
                        static_cast<int>(AAssociated.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<uint8_t*>(plain.data()), &length,
                        packed.data() + kNonceSize, static_cast<int>(cipherSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          packed.data() + kNonceSize + cipherSize) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<uint8_t*>(plain.data()) + length, &length) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

// ---- the settings ----

namespace {
constexpr std::string_view kKeyProvider = "Provider";
constexpr std::string_view kKeyBaseUrl = "BaseUrl";
// This name is also the associated data of the encrypted API key, so renaming it would make stored
// keys undecryptable.
constexpr std::string_view kKeyApiKey = "ApiKey";
constexpr std::string_view kKeyModel = "Model";
}  // namespace

TDemoAISettingsRead ReadDemoAISettings(const std::filesystem::path& APath,
                                       const std::filesystem::path& ASecretKeyFile) {
  TDemoAISettingsRead result;
  std::error_code ec;
  if (!std::filesystem::exists(APath, ec)) return result;
  const TDemoIniFile file = TDemoIniFile::Load(APath);
  TDemoAISettings& values = result.Values;
  values.Provider = file.Read(kDemoSettingsSection, kKeyProvider);
  values.BaseUrl = file.Read(kDemoSettingsSection, kKeyBaseUrl);
  std::string storedKey = file.Read(kDemoSettingsSection, kKeyApiKey);
  values.Model = file.Read(kDemoSettingsSection, kKeyModel);
  // No provider in the section points to the older layout. Values the section does have are kept;
  // the gaps are filled from plain lines.
  if (values.Provider.empty()) {
    values.Provider = file.ReadPlainLine(kKeyProvider);
    if (values.BaseUrl.empty()) values.BaseUrl = file.ReadPlainLine(kKeyBaseUrl);
    if (storedKey.empty()) storedKey = file.ReadPlainLine(kKeyApiKey);
    if (values.Model.empty()) values.Model = file.ReadPlainLine(kKeyModel);
  }
  if (!IsProtectedValue(storedKey)) {
    values.ApiKey = std::move(storedKey);  // an old plain key: protected at the next save
    return result;
  }
  std::optional<std::string> plain;
  // A secret key file that is refused or cannot be created counts the same as a failed decryption,
  // so the other settings still load.
  try {
    plain = UnprotectValue(storedKey, LoadOrCreateDemoSecretKey(ASecretKeyFile), kKeyApiKey);
  } catch (const std::exception&) {
    plain.reset();
  }
  if (plain) {
    values.ApiKey = std::move(*plain);
  } else {
    // The encrypted text goes back to the caller, who can pass it as AKeepStoredKey when saving.
    result.KeyUnreadable = true;
    result.StoredApiKey = std::move(storedKey);
  }
  return result;
}

void WriteDemoAISettings(const std::filesystem::path& APath, const TDemoAISettings& ASettings,
                         const std::filesystem::path& ASecretKeyFile, std::string_view AKeepStoredKey) {
  TDemoIniFile file = TDemoIniFile::Load(APath);
  std::string storedKey;
  // The new API key is encrypted before the lines are changed, so a failure here leaves the file
  // as it was. With no API key given, AKeepStoredKey is written instead, and if that is empty too
  // the entry is emptied.
  if (!ASettings.ApiKey.empty())
    storedKey = ProtectValue(ASettings.ApiKey, LoadOrCreateDemoSecretKey(ASecretKeyFile), kKeyApiKey);
  else
    storedKey = AKeepStoredKey;
  // The older lines go before the section is written, so no plain API key is left above it.
  for (const std::string_view key : {kKeyProvider, kKeyBaseUrl, kKeyApiKey, kKeyModel}) file.RemoveSectionlessKey(key);
  file.Write(kDemoSettingsSection, kKeyProvider, ASettings.Provider);
  file.Write(kDemoSettingsSection, kKeyBaseUrl, ASettings.BaseUrl);
  file.Write(kDemoSettingsSection, kKeyApiKey, storedKey);
  file.Write(kDemoSettingsSection, kKeyModel, ASettings.Model);
  file.SaveTo(APath);
}

std::filesystem::path DemoSettingsReadPath(const std::filesystem::path& AProgramDir,
                                           const std::filesystem::path& AConfigDir) {
  const std::filesystem::path beside = AProgramDir / kDemoSettingsFileName;
  std::error_code ec;
  // A file beside the program wins over the configuration folder. The path returned need not
  // exist; reading then yields the defaults.
  if (std::filesystem::exists(beside, ec) || AConfigDir.empty()) return beside;
  return AConfigDir / kDemoSettingsFileName;
}

std::filesystem::path DemoSettingsWritePath(const std::filesystem::path& AProgramDir,
                                            const std::filesystem::path& AConfigDir) {
  // The folder's permission decides, not the file's, because SaveTo creates its temporary file in
  // that folder.
  if (AConfigDir.empty() || ::access(AProgramDir.c_str(), W_OK) == 0) return AProgramDir / kDemoSettingsFileName;
  return AConfigDir / kDemoSettingsFileName;
}

}  // namespace corvanite
