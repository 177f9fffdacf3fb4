// Makes one control of a dialog template as a wxWidgets window with the template's id,
// rectangle (in the parent's client coordinates), text and styles. Tab controls are TabStrips
// (tabstrip.h); a picture shows the bundle's image whose id its text gives, magenta masked.
// User-interface thread; the parent owns the control.
#pragma once

#include <wx/textctrl.h>
#include <wx/window.h>

#include "resbundle.h"

namespace zkui {

wxWindow* createControl(wxWindow* parentP, const ControlTemplate& c, const ResourceBundle& bundle);

// `text` with line breaks where it is wider than `width` pixels in the font of `w`: between
// words, and inside a word wider than a line (a long name without spaces), which a label would
// otherwise leave cut off at its edge. With `longWordsOnly` only the words wider than a line are
// cut, and the label wraps the rest itself (at its width as it is resized).
wxString wrapText(const wxWindow& w, const wxString& text, int width, bool longWordsOnly = false);

// Limits a single-line edit to `maxChars` characters as the toolkit's limit does, and lets a
// paste that does not fit the room left (the selection it replaces counted as room) keep the
// head of the pasted text up to the limit, whole characters, where the toolkit would insert
// nothing (and, after Ctrl+A, leave the field empty); a middle click's paste of the PRIMARY
// selection likewise. The pasted text is asked for without waiting for the program that holds
// it: the window goes on with its events until the text comes, and goes in then. Again on the
// same edit: its new limit.
void limitEditText(wxTextCtrl* editP, unsigned long maxChars);

}  // namespace zkui
