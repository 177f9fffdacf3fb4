/*
 * Implements BSTR strings on the heap and converts between UTF-8 and UTF-16. Each BSTR points just
 * past a 32-bit byte count and is followed by a zero unit: header steps back from the characters
 * to that count, SysAllocStringLen writes it, the length queries read it, and SysFreeString frees
 * from it. The com converters handle one code point at a time and turn malformed sequences and
 * lone surrogates into U+FFFD. allocBstr passes their result to SysAllocStringLen.
 */
#include "bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Layout: [uint32 byte length][characters][zero character]; a BSTR points at the characters.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Valid only for a pointer SysAllocStringLen returned, since it steps back over the prefix to the
// start of the malloc block.
std::uint32_t* header(BSTR text) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

void appendUtf8(std::string& out, char32_t c) {
  // Encodes one code point as one to four bytes; U+20AC takes the three-byte branch and becomes E2
  // 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i], advancing i; U+FFFD for a malformed one.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  // Leads from 0x80 to 0xC1 get -1: these are lone continuation bytes, plus 0xC0 and 0xC1, which
  // could only start an overlong two-byte form.
  int extra = lead >= 0xF0 && lead < 0xF8   ? 3
              : lead >= 0xE0                ? 2
              : lead >= 0xC2 && lead < 0xE0 ? 1
                                            : -1;
  // Leads from 0xF8 up fall into the middle branch above, so they are refused here.
  if (extra < 0 || lead >= 0xF8) return U'\uFFFD';
  // Keeps the lead's payload bits; for C3 A9, extra is 1, the mask 0x1F leaves 0x03, and the loop
  // gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // On a missing or wrong continuation byte, i stays on that byte, so it is decoded afresh as
    // the next lead.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (a value below the least its length needs), values past U+10FFFF and
  // encoded surrogates.
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return U'\uFFFD';
  return c;
}

}  // namespace

BSTR SysAllocStringLen(LPCOLESTR text, UINT len) {
  // The stored count is in bytes, so SysStringLen divides it by sizeof(OLECHAR); one more unit is
  // allocated for the terminator.
  std::size_t bytes = std::size_t{len} * sizeof(OLECHAR);
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  std::uint32_t stored = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &stored, kPrefix);
  BSTR chars = reinterpret_cast<BSTR>(block + kPrefix);
  // Null text yields len zero units rather than no string.
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  // Terminated beyond len, so embedded zeros stay part of the string while the buffer still ends
  // in a zero.
  chars[len] = u'\0';
  return chars;
}

BSTR SysAllocString(LPCOLESTR text) {
  if (text == nullptr) return nullptr;
  // Stops at the first zero unit, so text with embedded zeros has to go through SysAllocStringLen.
  return SysAllocStringLen(text, static_cast<UINT>(com::wideLength(text)));
}

void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(header(text));
}

UINT SysStringByteLen(BSTR text) {
  // A null BSTR counts as empty, so SysStringLen also gives 0 for it.
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, header(text), kPrefix);
  return bytes;
}

UINT SysStringLen(BSTR text) {
  return SysStringByteLen(text) / sizeof(OLECHAR);
}

namespace com {

std::size_t wideLength(LPCOLESTR text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != u'\0') ++n;
  }
  return n;
}

std::u16string_view wideView(LPCOLESTR text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text, wideLength(text));
}

std::u16string toUtf16(std::string_view text) {
  // Never more units than bytes (a character of four bytes takes two): written in place and cut
  // to length, as appending each unit cost more than decoding it.
  std::u16string out(text.size(), u'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = decodeUtf8(text, i);
    // Code points past U+FFFF become surrogate pairs; U+1F600 gives D83D DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(c);
    }
  }
  out.resize(n);
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  // Each unit yields at least one byte.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate joins only with a following low one, e.g. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600; an unpaired surrogate of either kind becomes U+FFFD.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

BSTR allocBstr(std::u16string_view text) {
  // Takes the view's size, so embedded zeros are kept.
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR allocBstr(std::string_view utf8) {
  // Text of ASCII alone, as names and numbers mostly are, is widened straight into the string.
  bool ascii = std::all_of(utf8.begin(), utf8.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return allocBstr(std::u16string_view(toUtf16(utf8)));
  // An empty text still yields a non-null BSTR of length 0; each byte is widened to the unit of
  // the same value.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(utf8.size()));
  if (out != nullptr) std::copy(utf8.begin(), utf8.end(), out);
  return out;
}

}  // namespace com
