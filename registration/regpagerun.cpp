/*
 * Runs the wizard's pages as a loop rather than as nested calls. Each page's dialog runs modally
 * and answers the page to go to. The loop remembers the page before it, so that a page that cannot
 * be made is skipped in the direction the user went. A step set through regSetAdditionalPage takes
 * the Additional page's place until it is replaced.
 */
#include "regpagerun.h"

#include <utility>

#include "regaddwin.h"
#include "regpageids.h"

namespace {

RegPageStep gAdditionalPage;

}  // namespace

void regSetAdditionalPage(RegPageStep step) {
  gAdditionalPage = std::move(step);
}

void regRunPages(RegPage first) {
  RegPage page = first;
  RegPage previous = RegPage::None;
  while (page != RegPage::None) {
    RegPage next = RegPage::None;
    switch (page) {
      case RegPage::Contact: {
        CContactInfoDlg dialog(nullptr);
        next = dialog.doModal() == kContactNext ? RegPage::System : RegPage::None;
        break;
      }
      case RegPage::System: {
        CSystemInfoDlg dialog(nullptr);
        int rc = dialog.doModal();
        // A page that cannot be made is passed over in the direction the user went.
        RegPage onward = previous == RegPage::Additional ? RegPage::Contact : RegPage::Additional;
        next = rc == kSystemBack           ? RegPage::Contact
               : rc == kSystemNext         ? RegPage::Additional
               : rc == zkui::kDialogFailed ? onward
                                           : RegPage::None;
        break;
      }
      case RegPage::Additional:
        next = gAdditionalPage ? gAdditionalPage() : regRunAdditionalPage();
        break;
      case RegPage::ThankYou:
        regRunThankYou();
        break;
      case RegPage::None:
        break;
    }
    previous = page;
    page = next;
  }
}
