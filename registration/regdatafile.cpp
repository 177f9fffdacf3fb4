/*
 * Reads the wizard's data file line by line, hands each decoded line to the description-line
 * handler of its kind, and keeps the per-language values those handlers add. The process keeps one
 * object, found on its first request beside the program, and load must run before any value is
 * read. The defaults are settled once, after the last line, because the English value and the
 * first value are only known then.
 */
#include "regdatafile.h"

#include <filesystem>
#include <fstream>

#include "reglang.h"
#include "regprogram.h"

namespace {

// Holds the process-wide object, created empty on the first call; release resets it, so dataFile
// searches again.
std::unique_ptr<CRegDataFile>& current() {
  static std::unique_ptr<CRegDataFile> object;
  return object;
}

// meskoreg.dat in the folder of this program as the search finds it; "" when not found.
std::string dataFilePath() {
  std::string program;
  // Without the program found by the search there is no folder to look in, so there is no file.
  if (!regSearchPath(regAppName(), program)) return "";
  return (std::filesystem::path(program).parent_path() / kDataFileName).string();
}

}  // namespace

bool regReadDataLine(std::istream& in, std::string& line) {
  line.clear();
  std::istream::int_type byte;
  while ((byte = in.get()) != std::istream::traits_type::eof()) {
    // The stored bytes are inverted, so 0x0A can only come from an input byte that
    // regEncodeDataLine refuses, which makes it a reliable line end.
    if (byte == 0x0A) {
      // If the input ends right after the line end, this get finds nothing, and the line is still
      // returned.
      in.get();  // the pad byte
      return true;
    }
    line += static_cast<char>(~byte & 0xFF);
  }
  return false;
}

bool regEncodeDataLine(const std::string& line, std::string& stored) {
  stored.clear();
  for (char c : line) {
    char inverted = static_cast<char>(~static_cast<unsigned char>(c));
    // Checked on the inverted byte, since a stored 0x0A would be read back as the end of the line.
    if (inverted == '\x0A') return false;
    stored += inverted;
  }
  stored += '\x0A';
  stored += kDataPadByte;
  return true;
}

CRegDataFile* CRegDataFile::dataFile() {
  std::unique_ptr<CRegDataFile>& object = current();
  if (object != nullptr) return object.get();
  std::string path = dataFilePath();
  if (path.empty()) return nullptr;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  // A file that cannot be opened leaves no object, so the next call tries again.
  if (!*in) return nullptr;
  object = std::make_unique<CRegDataFile>(std::move(in));
  return object.get();
}

void CRegDataFile::release() {
  current().reset();
}

CRegDataFile::CRegDataFile(std::unique_ptr<std::istream> in) : m_In(std::move(in)) {}

void CRegDataFile::load() {
  if (m_Loaded) return;
  std::string line;
  // m_In is reset after a load, and this check also covers an object made without an input; either
  // way nothing is read.
  while (m_In != nullptr && regReadDataLine(*m_In, line)) {
    std::unique_ptr<CDescriptionLine> handler = CDescriptionLine::create(line);
    if (handler != nullptr) handler->apply(*this);
  }
  settleDefaults();
  m_Loaded = true;
  m_In.reset();
}

void CRegDataFile::settleDefaults() {
  // An explicit default wins, then the first English value, then the first value. With only "lang
  // fra: F1" and "lang deu: #default", there is no English value, so F1 becomes the default and
  // replaces German's marker.
  if (!m_DefaultSet && !m_FirstDefaultLanguageValue.empty()) {
    setDefaultValue(m_FirstDefaultLanguageValue);
  } else if (!m_DefaultSet && !m_FirstValue.empty()) {
    setDefaultValue(m_FirstValue);
  }
  for (auto it = m_Values.begin(); it != m_Values.end();) {
    std::vector<std::string>& values = it->second;
    // Only a list whose first entry is the marker is changed; a marker later in a list stays as
    // plain text.
    if (values.empty() || values.front() != kDefaultMarker) {
      ++it;
    } else if (m_DefaultSet) {
      values.front() = m_Default;
      ++it;
    } else {
      // erase returns the next position, so the loop must not advance here as well.
      it = m_Values.erase(it);
    }
  }
}

bool CRegDataFile::addValue(int languageIndex, const std::string& text) {
  bool marker = text == kDefaultMarker;
  if (!m_DefaultSet && !marker) {
    if (m_FirstValue.empty()) {
      m_FirstValue = text;
    } else if (m_FirstDefaultLanguageValue.empty() && languageIndex == kLanguageEnglish) {
      m_FirstDefaultLanguageValue = text;
    }
  }
  m_Values[languageIndex].push_back(text);
  return true;
}

std::string CRegDataFile::valueForLanguage(int languageIndex) const {
  auto it = m_Values.find(languageIndex);
  // An index with no list answers the default, which stays empty when none was settled.
  return it == m_Values.end() || it->second.empty() ? m_Default : it->second.front();
}

std::vector<std::string> CRegDataFile::valuesForLanguage(int languageIndex) const {
  auto it = m_Values.find(languageIndex);
  return it == m_Values.end() ? std::vector<std::string>() : it->second;
}
