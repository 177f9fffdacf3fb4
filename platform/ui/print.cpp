#include "print.h"

#include <wx/cmndata.h>
#include <wx/dcps.h>
#include <wx/strconv.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace zkui {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr double kPointsPerInch = 72.0;

// ISO Latin-1, each character it lacks written as a visible "?".
class Latin1OrQuestionMark : public wxMBConv {
 public:
  size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                 size_t srcLen = wxNO_LEN) const override {
    if (srcLen == wxNO_LEN) srcLen = std::strlen(src) + 1;
    if (dst != nullptr) {
      if (dstLen < srcLen) return wxCONV_FAILED;
      for (size_t i = 0; i < srcLen; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    }
    return srcLen;
  }
  size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src,
                   size_t srcLen = wxNO_LEN) const override {
    if (srcLen == wxNO_LEN) srcLen = std::wcslen(src) + 1;
    if (dst != nullptr) {
      if (dstLen < srcLen) return wxCONV_FAILED;
      for (size_t i = 0; i < srcLen; ++i)
        dst[i] = src[i] >= 0 && src[i] <= 0xFF ? static_cast<char>(src[i]) : '?';
    }
    return srcLen;
  }
  wxMBConv* Clone() const override { return new Latin1OrQuestionMark; }
};

// The PostScript context reencodes its fonts to ISO Latin-1 but turns a text into bytes with
// the C library's conversion (wxConvLibc): under a UTF-8 locale "é" arrives as two bytes, shown
// as two other letters, and under the "C" locale a text holding it is dropped whole. While an
// object of this class lives, that conversion is Latin-1 with "?" for what the font cannot
// show, so the bytes drawn and measured are the font's own. It lives for one call of the
// context on the user-interface thread, where nothing else converts text meanwhile.
class Latin1Text {
 public:
  Latin1Text() : m_previousP(wxConvLibcPtr) { wxConvLibcPtr = &conversion(); }
  ~Latin1Text() { wxConvLibcPtr = m_previousP; }
  Latin1Text(const Latin1Text&) = delete;
  Latin1Text& operator=(const Latin1Text&) = delete;

 private:
  static wxMBConv& conversion() {
    static Latin1OrQuestionMark latin1;
    return latin1;
  }
  wxMBConv* m_previousP;
};

class PostScriptPrinter : public PrintAdapter {
 public:
  explicit PostScriptPrinter(const std::string& path) : m_path(path) {
    wxPrintData data;
    data.SetPrintMode(wxPRINT_MODE_FILE);
    data.SetFilename(wxString::FromUTF8(path));
    data.SetPaperId(wxPAPER_LETTER);
    m_dc = std::make_unique<wxPostScriptDC>(data);
    setFont(10, false);
  }

  PrintMetrics metrics() const override {
    PrintMetrics m;
    m_dc->GetSize(&m.pageWidth, &m.pageHeight);
    wxSize ppi = m_dc->GetPPI();
    m.dpiX = ppi.x;
    m.dpiY = ppi.y;
    m.lineHeight = toDots(m_dc->GetCharHeight());
    m.charWidth = toDots(m_dc->GetCharWidth());
    return m;
  }
  bool startDoc(const std::string& title) override {
    return m_dc->IsOk() && m_dc->StartDoc(wxString::FromUTF8(title));
  }
  bool startPage() override {
    m_dc->StartPage();
    return m_dc->IsOk();
  }
  bool endPage() override {
    m_dc->EndPage();
    return m_dc->IsOk();
  }
  bool endDoc() override {
    m_dc->EndDoc();
    return m_dc->IsOk();
  }
  void abortDoc() override {
    if (m_dc->IsOk()) m_dc->EndDoc();
    std::remove(m_path.c_str());
  }
  // The PostScript context takes a font's size in screen pixels (96 a inch) and maps its own
  // dots to points: the size is scaled so the printed text has the points asked for.
  void setFont(int pointSize, bool bold) override {
    double dots = pointSize * m_dc->GetPPI().y / kScreenDpi;
    m_dc->SetFont(wxFontInfo(dots).Family(wxFONTFAMILY_SWISS).Bold(bold));
  }
  void text(int x, int y, const std::string& utf8) override {
    Latin1Text latin1;
    m_dc->DrawText(wxString::FromUTF8(utf8), x, y);
  }
  void line(int x1, int y1, int x2, int y2) override { m_dc->DrawLine(x1, y1, x2, y2); }
  int textWidth(const std::string& utf8) const override {
    Latin1Text latin1;
    return toDots(m_dc->GetTextExtent(wxString::FromUTF8(utf8)).x);
  }

 private:
  // The context measures text a quarter smaller than it prints it (points taken for pixels).
  static int toDots(int measured) {
    return static_cast<int>(measured * kScreenDpi / kPointsPerInch + 0.5);
  }

  std::string m_path;
  std::unique_ptr<wxPostScriptDC> m_dc;
};

}  // namespace

std::unique_ptr<PrintAdapter> makePostScriptPrinter(const std::string& path) {
  return std::make_unique<PostScriptPrinter>(path);
}

}  // namespace zkui
