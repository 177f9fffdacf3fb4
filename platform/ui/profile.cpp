/*
 * Reads an INI-style file into named sections of entries when constructed, answers every read from
 * memory, and rewrites the whole file after each write. Section and entry names are ordered by
 * NoCase, so lookups ignore case, as the tests show. Blank lines, ';' comments, lines without '='
 * and settings before the first section header are dropped while reading. find and writeString
 * hold m_mutex, and save runs under the lock that writeString already holds.
 */
#include "profile.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "newfile.h"

namespace zkui {

namespace {

// Strips spaces, tabs and carriage returns, so files with CRLF line ends read the same; an
// all-blank line becomes empty.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Case-blind ordering makes "Window size" and "WINDOW SIZE" the same key.
bool Profile::NoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

Profile::Profile(std::string path) : m_path(std::move(path)) {
  // Read as it is written (beside others, where a link or a pipe may be put at its name).
  std::string text;
  // Its result is not checked: with no file the text stays empty and every read gives its default,
  // as the tests expect.
  zkroot::readFileText(m_path, text);
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // "[ A ]" opens section "A". operator[] creates the section if it is new, and a repeated
      // header reopens the same section, so later entries merge into it.
      current = &m_sections[trim(line.substr(1, line.size() - 2))];
      continue;
    }
    // The first '=' splits the line, so "y=two=2" sets y to "two=2". A repeated entry overwrites
    // the earlier one.
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;  // not a setting: left out
    (*current)[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
}

std::optional<std::string> Profile::find(const std::string& section,
                                         const std::string& entry) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto s = m_sections.find(section);
  if (s == m_sections.end()) return std::nullopt;
  auto e = s->second.find(entry);
  if (e == s->second.end()) return std::nullopt;
  return e->second;
}

std::string Profile::getString(const std::string& section, const std::string& entry,
                               const std::string& def) const {
  return find(section, entry).value_or(def);
}

int Profile::getInt(const std::string& section, const std::string& entry, int def) const {
  std::optional<std::string> v = find(section, entry);
  // A present but empty value counts as absent for numbers.
  if (!v || v->empty()) return def;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v->c_str(), &end, 10);
  // Trailing text, overflow, or a value outside int all give the default; "10 20 640 480" stops at
  // the first space and so returns def.
  if (*end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) return def;
  return static_cast<int>(n);
}

bool Profile::writeString(const std::string& section, const std::string& entry,
                          const std::string& value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The in-memory value is changed even when save then fails.
  m_sections[section][entry] = value;
  return save();
}

bool Profile::writeInt(const std::string& section, const std::string& entry, int value) {
  return writeString(section, entry, std::to_string(value));
}

// Writes sections and entries in map order, not in the order they were read, and hand-written
// comments are lost. The caller must hold m_mutex.
bool Profile::save() const {
  std::ostringstream text;
  for (const auto& [name, entries] : m_sections) {
    text << '[' << name << "]\n";
    for (const auto& [entry, value] : entries) text << entry << '=' << value << '\n';
  }
  // A new file of its own beside the profile, never a file or link another user put there.
  return zkroot::replaceFile(m_path, text.str(), 0666, true) == zkroot::Replaced::Done;
}

}  // namespace zkui
