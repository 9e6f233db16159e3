/*
 * Checks encoding and decoding against each other over several lines, and against known pairs.
 */
#include <gtest/gtest.h>

#include "Corvanite.Base.Base64.h"

namespace corvanite {
namespace {

TEST(Base64, EncodesInLinesOf76AndDecodesBack) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  const std::string text = Base64Encode(data);
  // 100 bytes make 34 groups of 4, 136 characters, plus one break after the 76th. The remaining 60
  // end without a break.
  ASSERT_EQ(text.size(), 136u + 2u);
  EXPECT_EQ(text.substr(76, 2), "\r\n");
  EXPECT_EQ(text.find("\r\n", 78), std::string::npos);
  EXPECT_EQ(Base64Decode(text), data);
}

TEST(Base64, KnownTextsAndPadding) {
  // Covers both padding lengths, none, empty input, and bytes above 127.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(encoded);
    const std::vector<uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded);
    EXPECT_EQ(Base64Decode(encoded), bytes);
  }
  // Breaks and blanks are ignored on reading.
  EXPECT_EQ(Base64Decode("Zm9v\r\nYg =="), (std::vector<uint8_t>{'f', 'o', 'o', 'b'}));
}

}  // namespace
}  // namespace corvanite
