/*
 * Checks the BSTR functions and UTF converters through their results: the stored length and
 * terminator with embedded zeros, and null and empty input. It also covers the com::Bstr owner's
 * views, round trips of ASCII and of two-, three- and four-byte characters, and U+FFFD for
 * malformed input.
 */
#include "bstr.h"

#include <gtest/gtest.h>

namespace {

TEST(Bstr, KeepsEmbeddedZerosAndItsLength) {
  const char16_t text[] = {u'a', u'\0', u'b', u'c'};
  BSTR s = SysAllocStringLen(text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 4u);
  // Eight bytes for four two-byte units, because the prefix holds a byte count.
  EXPECT_EQ(SysStringByteLen(s), 8u);
  EXPECT_EQ(std::u16string_view(s, 4), std::u16string_view(text, 4));
  EXPECT_EQ(s[4], u'\0');  // terminated beyond its length
  SysFreeString(s);
}

TEST(Bstr, NullAndEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // Null text with a length gives that many zero units, not a null BSTR.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0], u'\0');
  SysFreeString(zeros);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, OwnerFreesAndViews) {
  com::Bstr s(u"sales");
  EXPECT_EQ(s.view(), u"sales");
  EXPECT_EQ(s.utf8(), "sales");
  *s.put() = SysAllocString(u"x");
  EXPECT_EQ(s.view(), u"x");
}

TEST(Utf, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"master", u"master"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(com::toUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(com::toUtf8(c.utf16), c.utf8) << c.utf8;
    // ASCII cases take allocBstr's widening path, the others go through toUtf16.
    BSTR wide = com::allocBstr(std::string_view(c.utf8));
    EXPECT_EQ(com::wideView(wide), c.utf16) << c.utf8;
    EXPECT_EQ(SysStringLen(wide), c.utf16.size()) << c.utf8;
    SysFreeString(wide);
  }
}

TEST(Utf, MalformedInputBecomesReplacement) {
  EXPECT_EQ(com::toUtf16("a\xFF"
                         "b"),
            u"a\uFFFDb");
  EXPECT_EQ(com::toUtf16("\xC3"), u"\uFFFD");                            // cut short
  // 0xC0 is refused as a lead and 0xAF then as a lone continuation byte, giving one replacement
  // each.
  EXPECT_EQ(com::toUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");                  // overlong
  EXPECT_EQ(com::toUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
}

}  // namespace
