/*
 * Moves values between a dialog's controls and its fields in both directions: loading (m_saving
 * false) writes each field into its control, and saving reads it back and checks it. Every method
 * returns at once when active() is false. A failed check goes through refuse, which marks the
 * exchange failed so that Dialog::updateData returns false and OK leaves the dialog open. The
 * methods run in the order doDataExchange calls them.
 */
#include "ddx.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "controls.h"
#include "datetime.h"
#include "dialog.h"
#include "msgbox.h"

namespace zkui {

namespace {

// A whole number in decimal, with blanks around it allowed; false for anything else.
bool parseWhole(const std::string& text, int& out) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  // strtol reads into a long, so an overflow (ERANGE) or a long outside int's range is refused
  // rather than cut down. Example: "  42\t" gives 42, while "12x" fails at the end check.
  if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  out = static_cast<int>(v);
  return true;
}

// Counts characters, not UTF-8 bytes: "é" is two bytes but one character, matching the limit
// limitEditText keeps.
size_t characterCount(const std::string& utf8) {
  return wxString::FromUTF8(utf8).length();
}

}  // namespace

void DataExchange::refuse(int id, const std::string& message) {
  m_failed = true;
  messageBox(m_dialog.window(), message, std::string(), kMbOk | kMbIconExclamation);
  if (wxWindow* c = m_dialog.control(id)) c->SetFocus();
  if (auto* edit = dynamic_cast<wxTextCtrl*>(m_dialog.control(id))) edit->SelectAll();
}

void DataExchange::text(int id, std::string& value) {
  if (!active()) return;
  if (!m_saving) return m_dialog.setItemText(id, value);
  value = m_dialog.itemText(id);
}

void DataExchange::maxChars(int id, const std::string& value, int maxChars) {
  if (!active()) return;
  auto* edit = dynamic_cast<wxTextCtrl*>(m_dialog.control(id));
  if (!m_saving) {
    // On loading, a negative limit is clamped to 0 before the edit is limited.
    limitEditText(edit, static_cast<unsigned long>(std::max(maxChars, 0)));
    return;
  }
  // On saving, checks `value`, not the control's text, so the caller's field must already hold the
  // text.
  if (characterCount(value) <= static_cast<size_t>(maxChars)) return;
  refuse(id, "Please enter no more than " + std::to_string(maxChars) + " characters.");
}

void DataExchange::number(int id, int& value) {
  if (!active()) return;
  if (!m_saving) return m_dialog.setItemText(id, std::to_string(value));
  // `value` is written only when the text parses, so a refusal leaves the field as it was.
  if (!parseWhole(m_dialog.itemText(id), value)) refuse(id, "Please enter a whole number.");
}

void DataExchange::range(int id, int value, int min, int max) {
  // Checks only on saving, and only the caller's value, which an earlier number exchange has
  // usually filled.
  if (!active() || !m_saving || (value >= min && value <= max)) return;
  refuse(id, "Please enter a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ".");
}

void DataExchange::check(int id, int& value) {
  if (!active()) return;
  auto* box = dynamic_cast<wxCheckBox*>(m_dialog.control(id));
  if (!box) return;
  // A three-state box takes `value` as a wxCheckBoxState: 0 unchecked, 1 checked, 2 undetermined.
  // A two-state box counts any nonzero value as checked.
  if (!m_saving && box->Is3State()) return box->Set3StateValue(static_cast<wxCheckBoxState>(value));
  if (!m_saving) return box->SetValue(value != 0);
  value = box->Is3State() ? static_cast<int>(box->Get3StateValue()) : (box->GetValue() ? 1 : 0);
}

void DataExchange::dateTime(int id, DateTime& value) {
  if (!active()) return;
  auto* picker = dynamic_cast<DateTimePicker*>(m_dialog.control(id));
  if (!picker) return;
  bool date = picker->kind() == DateTimePicker::Kind::Date;
  if (!m_saving) {
    DateTime shown = picker->value();
    // Only the picker's own part is replaced, so the time a date picker holds (and the date a time
    // picker holds) stays as it was.
    if (date) shown.year = value.year, shown.month = value.month, shown.day = value.day;
    if (!date) shown.hour = value.hour, shown.minute = value.minute, shown.second = value.second;
    return picker->setValue(shown);
  }
  // readText leaves `value` untouched on failure, so a refused field keeps its earlier value.
  if (!picker->readText(value)) refuse(id, date ? "Please enter a date." : "Please enter a time.");
}

void DataExchange::radio(int firstId, int& index) {
  if (!active()) return;
  // Starts at -1 so that a group with no button checked saves as -1.
  if (m_saving) index = -1;
  for (int i = 0;; ++i) {
    auto* button = dynamic_cast<wxRadioButton*>(m_dialog.control(firstId + i));
    // The group is the run of consecutive ids from firstId. It ends at a missing or non-radio
    // control, or at the next button flagged wxRB_GROUP. For example, with firstId 100 and id 102
    // checked, the index is 2.
    if (!button || (i > 0 && button->HasFlag(wxRB_GROUP))) return;
    if (!m_saving) {
      button->SetValue(i == index);
    } else if (button->GetValue()) {
      index = i;
    }
  }
}

}  // namespace zkui
