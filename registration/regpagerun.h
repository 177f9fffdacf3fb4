// The run of the wizard's pages from the contact page on: the contact and system information
// pages (regpagewin.h), the Additional Information page and the thank-you page (regaddwin.h).
// User-interface thread only.
#pragma once

#include <functional>

#include "regpagewin.h"

// A page that a later part of the wizard provides: runs it and answers the page to go to next
// (None ends the run).
using RegPageStep = std::function<RegPage()>;
// Replaces the Additional Information page (none set: the page of regaddwin.h).
void regSetAdditionalPage(RegPageStep step);
// Runs the pages from `first` on, each modally after the one before has ended, so the stack
// stays as deep as one page however often the user goes back and forth: Contact's Next leads
// to System (to Additional when System cannot be made), System's Back to Contact and its Next
// to Additional; Additional's Back to System (to Contact when System cannot be made), its
// Submit to the thank-you page; an exit, the thank-you page's end or a closed page ends it.
void regRunPages(RegPage first);
