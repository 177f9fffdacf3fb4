/*
 * Checks that, with the test nls table installed, dateMonthNames yields a list of twelve names
 * running January to December, and hands back the same list on a second call.
 */
#include <gtest/gtest.h>

#include "dateutil.h"
#include "dslnklst.h"
#include "nlstable_testutil.h"

namespace {

TEST(DateMonthNames, TwelveNamesBuiltOnceFromTheLocale) {
  nlsTestTable();
  dsList* listP = dateMonthNames();
  ASSERT_NE(nullptr, listP);
  ASSERT_EQ(12u, listP->getCount(listP));
  EXPECT_STREQ("January", static_cast<const char*>(listP->getData(listP, listP->getAt(listP, 0))));
  EXPECT_STREQ("December",
               static_cast<const char*>(listP->getData(listP, listP->getAt(listP, 11))));
  // Same pointer on the second call: the list is built once and then kept.
  EXPECT_EQ(listP, dateMonthNames());
}

}  // namespace
