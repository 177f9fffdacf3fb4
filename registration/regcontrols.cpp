/*
 * Helpers built on the item, selection and text primitives of CRegControls: sorted insertion,
 * case-insensitive prefix search, lookup by item data, paired showing and length-limited text.
 */
#include "regcontrols.h"

#include "regtextutil.h"

int CRegControls::addItem(int id, const std::string& text, long data, bool sorted) {
  int count = itemCount(id);
  int at = count;
  // Compares lower-cased text and inserts before the first larger item, so equal keys go after
  // existing ones. For example, "Bravo" into "alpha, charlie" lands at 1.
  if (sorted) {
    std::string key = regLower(text);
    for (int i = 0; i < count; ++i) {
      if (key < regLower(itemText(id, i))) {
        at = i;
        break;
      }
    }
  }
  insertItem(id, at, text, data);
  return at;
}

int CRegControls::findPrefix(int id, const std::string& prefix) const {
  // An empty prefix matches nothing rather than the first item.
  if (prefix.empty()) return -1;
  std::string key = regLower(prefix);
  int count = itemCount(id);
  for (int i = 0; i < count; ++i) {
    if (regLower(itemText(id, i)).compare(0, key.size(), key) == 0) return i;
  }
  return -1;
}

int CRegControls::findData(int id, long data) const {
  int count = itemCount(id);
  for (int i = 0; i < count; ++i) {
    if (itemData(id, i) == data) return i;
  }
  return -1;
}

bool CRegControls::selectPrefix(int id, const std::string& prefix) {
  int index = findPrefix(id, prefix);
  // No match leaves the current selection as it was.
  if (index < 0) return false;
  select(id, index);
  return true;
}

void CRegControls::showPair(int labelId, int fieldId, bool shown) {
  show(labelId, shown);
  show(fieldId, shown);
}

void CRegControls::setLimitedText(int id, const std::string& text, int maxChars) {
  limitText(id, maxChars);
  setText(id, text);
}
