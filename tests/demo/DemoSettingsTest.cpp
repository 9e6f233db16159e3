// The assistant panel's settings file and the sealed API key: real files in
// a scratch folder, the per-user secret key in a scratch data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Corvanite.Demo.Settings.h"
#include "FileTestSupport.h"

namespace corvanite {
namespace {

using testing_files::ReadAllBytes;
using testing_files::TTempFolder;
using testing_files::WriteAllBytes;

mode_t ModeOf(const std::filesystem::path& APath) {
  struct stat info {};
  EXPECT_EQ(::lstat(APath.c_str(), &info), 0) << APath;
  return info.st_mode & 07777;
}

class DemoSettings : public ::testing::Test {
 protected:
  TTempFolder FDir;
  std::filesystem::path FIni = FDir.Path() / "ai-settings.ini";
  std::filesystem::path FKey = FDir.Path() / "data" / "corvanite" / "secret.key";
};

TEST_F(DemoSettings, FourPlainLinesFillEveryFieldAndAreRewrittenAsASectionWithTheKeySealed) {
  WriteAllBytes(FIni.string(),
                "Provider=Anthropic\r\nBaseUrl=https://api.example.test/v1\r\nApiKey=sk-plain-4711\r\nModel=m-large\r\n");
  const TDemoAISettingsRead read = ReadDemoAISettings(FIni, FKey);
  EXPECT_EQ(read.Values.Provider, "Anthropic");
  EXPECT_EQ(read.Values.BaseUrl, "https://api.example.test/v1");
  EXPECT_EQ(read.Values.ApiKey, "sk-plain-4711");
  EXPECT_EQ(read.Values.Model, "m-large");
  EXPECT_FALSE(read.KeyUnreadable);

  WriteDemoAISettings(FIni, read.Values, FKey);
  const std::string text = ReadAllBytes(FIni.string());
  EXPECT_EQ(text.find("sk-plain-4711"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("[AI]\n", 0), 0u) << text;
  EXPECT_NE(text.find("Provider=Anthropic\n"), std::string::npos);
  EXPECT_NE(text.find("ApiKey=enc:v1:"), std::string::npos);
  EXPECT_EQ(TDemoIniFile::Parse(text).Read("ai", "model"), "m-large");
  EXPECT_EQ(ModeOf(FIni), 0600u);

  const TDemoAISettingsRead again = ReadDemoAISettings(FIni, FKey);
  EXPECT_EQ(again.Values.ApiKey, "sk-plain-4711");
  EXPECT_EQ(again.Values.Provider, "Anthropic");
}

TEST_F(DemoSettings, ASectionWithoutProviderTakesThePlainLinesOnlyWhereItsKeysAreEmpty) {
  WriteAllBytes(FIni.string(), "Model=from-plain\nBaseUrl=http://plain\nProvider=OpenAI\n[AI]\nModel=from-section\n");
  const TDemoAISettingsRead read = ReadDemoAISettings(FIni, FKey);
  EXPECT_EQ(read.Values.Provider, "OpenAI");
  EXPECT_EQ(read.Values.Model, "from-section");
  EXPECT_EQ(read.Values.BaseUrl, "http://plain");
  // With a provider in the section the plain lines are not read.
  WriteAllBytes(FIni.string(), "BaseUrl=http://plain\n[AI]\nProvider=OpenAI\n");
  EXPECT_EQ(ReadDemoAISettings(FIni, FKey).Values.BaseUrl, "");
}

TEST_F(DemoSettings, SavingKeepsOtherSectionsKeysAndComments) {
  WriteAllBytes(FIni.string(), "; my notes\n[Window]\nWidth=900\n\n[AI]\nProvider=OpenAI\nTimeout=30\n[Other]\nX=1\n");
  WriteDemoAISettings(FIni, {"Anthropic", "http://b", "", "m"}, FKey);
  const TDemoIniFile file = TDemoIniFile::Load(FIni);
  EXPECT_EQ(file.Read("Window", "Width"), "900");
  EXPECT_EQ(file.Read("AI", "Timeout"), "30");
  EXPECT_EQ(file.Read("AI", "Provider"), "Anthropic");
  EXPECT_EQ(file.Read("AI", "Model"), "m");
  EXPECT_EQ(file.Read("AI", "ApiKey"), "");
  EXPECT_EQ(file.Read("Other", "X"), "1");
  EXPECT_EQ(file.Text().rfind("; my notes\n", 0), 0u);
  EXPECT_EQ(file.Read("Other", "Model"), "");
}

TEST_F(DemoSettings, AFileSealedUnderAnotherUsersKeyLeavesTheFieldEmptyAndASaveKeepsTheValue) {
  const std::filesystem::path otherKey = FDir.Path() / "other" / "corvanite" / "secret.key";
  WriteDemoAISettings(FIni, {"OpenAI", "http://a", "sk-theirs", "m"}, otherKey);
  const std::string sealed = TDemoIniFile::Load(FIni).Read("AI", "ApiKey");
  ASSERT_TRUE(IsProtectedValue(sealed));

  const TDemoAISettingsRead read = ReadDemoAISettings(FIni, FKey);
  EXPECT_TRUE(read.KeyUnreadable);
  EXPECT_EQ(read.Values.ApiKey, "");
  EXPECT_EQ(read.StoredApiKey, sealed);
  EXPECT_EQ(read.Values.Model, "m");

  TDemoAISettings edited = read.Values;
  edited.Model = "m2";
  WriteDemoAISettings(FIni, edited, FKey, read.StoredApiKey);
  EXPECT_EQ(TDemoIniFile::Load(FIni).Read("AI", "ApiKey"), sealed);
  EXPECT_EQ(ReadDemoAISettings(FIni, otherKey).Values.ApiKey, "sk-theirs");
}

TEST_F(DemoSettings, AFileThatCannotBeWrittenRaisesWithTheReasonAndLeavesNoTemporary) {
  // A plain file where the folder should be: refused whatever the user's rights.
  WriteAllBytes((FDir.Path() / "blocker").string(), "x");
  const std::filesystem::path target = FDir.Path() / "blocker" / "ai-settings.ini";
  EXPECT_THROW(WriteDemoAISettings(target, {"OpenAI", "", "", "m"}, FKey), std::runtime_error);
  // A folder standing at the file's name: the rename fails, the temporary goes.
  std::filesystem::create_directory(FIni);
  WriteAllBytes((FIni / "keep").string(), "x");
  EXPECT_THROW(WriteDemoAISettings(FIni, {"OpenAI", "", "", "m"}, FKey), std::runtime_error);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FDir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ai-settings.ini", "blocker"}));
}

TEST_F(DemoSettings, TheSecretKeyIsCreatedOncePrivateAndRefusedWhenOpenToOthersOrNotOwned) {
  const std::vector<uint8_t> first = LoadOrCreateDemoSecretKey(FKey);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(ModeOf(FKey), 0600u);
  EXPECT_EQ(ModeOf(FKey.parent_path()), 0700u);
  EXPECT_EQ(LoadOrCreateDemoSecretKey(FKey), first);
  EXPECT_NE(LoadOrCreateDemoSecretKey(FDir.Path() / "b" / "secret.key"), first);

  ASSERT_EQ(::chmod(FKey.c_str(), 0644), 0);
  EXPECT_THROW((void)LoadOrCreateDemoSecretKey(FKey), EDemoSecretKey);
  ASSERT_EQ(::chmod(FKey.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(FKey.parent_path().c_str(), 0755), 0);
  EXPECT_THROW((void)LoadOrCreateDemoSecretKey(FKey), EDemoSecretKey);
  ASSERT_EQ(::chmod(FKey.parent_path().c_str(), 0700), 0);
  if (::geteuid() == 0) {  // only root can give the file away
    ASSERT_EQ(::chown(FKey.c_str(), 4242, 4242), 0);
    EXPECT_THROW((void)LoadOrCreateDemoSecretKey(FKey), EDemoSecretKey);
    ASSERT_EQ(::chown(FKey.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(LoadOrCreateDemoSecretKey(FKey), first);

  // A link in place of the file, and a file of the wrong size, are refused.
  const std::filesystem::path linked = FDir.Path() / "l" / "secret.key";
  ASSERT_EQ(::mkdir(linked.parent_path().c_str(), 0700), 0);
  std::filesystem::create_symlink(FKey, linked);
  EXPECT_THROW((void)LoadOrCreateDemoSecretKey(linked), EDemoSecretKey);
  std::filesystem::resize_file(FKey, 16);
  EXPECT_THROW((void)LoadOrCreateDemoSecretKey(FKey), EDemoSecretKey);
}

TEST(DemoProtectedValue, DecryptsAValueSealedByAnIndependentAesGcmAndRefusesAlteredOnes) {
  // Made with Python's "cryptography" AESGCM: key bytes 0..31, nonce bytes
  // 100..111, plain text "sk-test-123", associated data "ApiKey".
  const std::string reference = "enc:v1:ZGVmZ2hpamtsbW5vO3DzEhyaIrMPUGyRHyrT/bIoHuDMJ56S72T8";
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(UnprotectValue(reference, key, "ApiKey"), std::optional<std::string>("sk-test-123"));
  EXPECT_EQ(UnprotectValue(reference, key, "Model"), std::nullopt);
  std::vector<uint8_t> otherKey = key;
  otherKey[31] ^= 1;
  EXPECT_EQ(UnprotectValue(reference, otherKey, "ApiKey"), std::nullopt);
  std::string altered = reference;
  altered[20] = altered[20] == 'A' ? 'B' : 'A';
  EXPECT_EQ(UnprotectValue(altered, key, "ApiKey"), std::nullopt);
  for (const std::string bad : {"enc:v1:", "enc:v1:***", "enc:v1:QUJD", "sk-test-123"})
    EXPECT_EQ(UnprotectValue(bad, key, "ApiKey"), std::nullopt) << bad;

  // Our own sealing: a fresh nonce every time, and the value comes back.
  const std::string a = ProtectValue("sk-\xC3\xA9", key, "ApiKey");
  const std::string b = ProtectValue("sk-\xC3\xA9", key, "ApiKey");
  EXPECT_NE(a, b);
  EXPECT_EQ(UnprotectValue(a, key, "ApiKey"), std::optional<std::string>("sk-\xC3\xA9"));
  EXPECT_EQ(UnprotectValue(ProtectValue("", key, "ApiKey"), key, "ApiKey"), std::optional<std::string>(""));
}

TEST_F(DemoSettings, TheFileIsReadBesideTheProgramWhenThereElseFromTheConfigurationFolder) {
  const std::filesystem::path program = FDir.Path() / "bin";
  const std::filesystem::path config = FDir.Path() / "config";
  std::filesystem::create_directories(program);
  EXPECT_EQ(DemoSettingsReadPath(program, config), config / "ai-settings.ini");
  EXPECT_EQ(DemoSettingsWritePath(program, config), program / "ai-settings.ini");
  WriteAllBytes((program / "ai-settings.ini").string(), "[AI]\n");
  EXPECT_EQ(DemoSettingsReadPath(program, config), program / "ai-settings.ini");
  EXPECT_EQ(DemoSettingsWritePath(FDir.Path() / "missing", config), config / "ai-settings.ini");
}

}  // namespace
}  // namespace corvanite
