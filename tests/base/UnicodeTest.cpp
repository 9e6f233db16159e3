#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Corvanite.Base.Unicode.h"

using namespace corvanite;

TEST(Unicode, LowerCaseAndSameText) {
  EXPECT_EQ(UnicodeLowerCase(u"North"), u"north");
  EXPECT_EQ(UnicodeLowerCase(u"ÄÖÜ ÉCOLE"), u"äöü école");
  EXPECT_EQ(UnicodeLowerCase(u"ΣΟΦΙΑ"), u"σοφια");
  EXPECT_EQ(UnicodeLowerCase(u"\U00010400"), u"\U00010428");  // Deseret, outside the BMP
  EXPECT_EQ(UnicodeLowerCase(u""), u"");
  EXPECT_TRUE(SameTextUnicode(u"Straße", u"STRAßE"));
  EXPECT_TRUE(SameTextUnicode(u"abc", u"ABC"));
  EXPECT_FALSE(SameTextUnicode(u"abc", u"abd"));
  EXPECT_FALSE(SameTextUnicode(u"é", u"e"));
}

TEST(Unicode, CollationIgnoresCaseButNotAccents) {
  EXPECT_EQ(CompareTextCollated(u"a", u"A"), 0);
  EXPECT_LT(CompareTextCollated(u"", u"a"), 0);
  EXPECT_LT(CompareTextCollated(u"10", u"9"), 0);  // text order, not numeric
  EXPECT_LT(CompareTextCollated(u"e", u"é"), 0);
  std::vector<std::u16string> words{u"zebra", u"Émile", u"apple", u"Eve", u"Banana", u"12"};
  std::sort(words.begin(), words.end(),
            [](const std::u16string& a, const std::u16string& b) { return CompareTextCollated(a, b) < 0; });
  EXPECT_EQ(words, (std::vector<std::u16string>{u"12", u"apple", u"Banana", u"Émile", u"Eve", u"zebra"}));
}
