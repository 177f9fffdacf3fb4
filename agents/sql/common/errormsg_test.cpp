/*
 * Checks the return-code-to-message table and its lookup, agentRcMessage. Each code with a row
 * must give its own message number, and codes without a row (success, internal codes, unknown and
 * negative ones) must give 4, the number the lookup falls back to. The table must also hold each
 * code once and have exactly 104 rows. A traced hit and a traced miss must write exactly the
 * expected lines.
 */
#include "errormsg.h"

#include <gtest/gtest.h>

#include <set>

#include "trcfile_testutil.h"

namespace {

// One expected lookup: an agent return code and the message number it must give.
struct Row {
  int rc;
  int msgNum;
};

// Every row of the table as the user documentation lists it, and codes without a row.
const Row kRows[] = {
    {101, 252},
    {104, 156},
    {105, 251},
    {106, 250},
    {107, 155},
    {108, 154},
    {112, 5550},
    {113, 261},
    {114, 5551},
    {401, 216},
    {402, 151},
    {403, 206},
    {404, 207},
    {405, 208},
    {406, 201},
    {407, 205},
    {408, 200},
    {409, 202},
    {410, 5052},
    {411, 203},
    {412, 209},
    {413, 211},
    {414, 204},
    {415, 150},
    {418, 5060},
    {419, 3},
    {420, 5053},
    {421, 5},
    {422, 267},
    {423, 258},
    {424, 262},
    {426, 5061},
    {427, 5406},
    {428, 5407},
    {430, 5093},
    {501, 300},
    {502, 301},
    {503, 5455},
    {800, 56},
    {801, 57},
    {802, 58},
    {803, 55},
    {804, 53},
    {805, 54},
    {1200, 103},
    {1201, 100},
    {1202, 101},
    {1203, 105},
    {1204, 102},
    {1205, 111},
    {1206, 112},
    {1207, 104},
    {1208, 106},
    {1209, 107},
    {1210, 108},
    {1211, 109},
    {1212, 110},
    {1214, 113},
    {1215, 114},
    {1213, 5065},
    {1301, 303},
    {1302, 304},
    {1303, 305},
    {1304, 306},
    {1305, 217},
    {1317, 307},
    {1315, 212},
    {1316, 210},
    {1318, 5121},
    {1319, 5126},
    {1320, 214},
    {1321, 5885},
    {1322, 5886},
    {1323, 5140},
    {1324, 5141},
    {1325, 5143},
    {1328, 5931},
    {1333, 5162},
    {1334, 5176},
    {1340, 5151},
    {1342, 5154},
    {1343, 5938},
    {1344, 5957},
    {1350, 5975},
    {1900, 5424},
    {1901, 5429},
    {1902, 5400},
    {1903, 5427},
    {1904, 5426},
    {1905, 5425},
    {1906, 5403},
    {1907, 5428},
    {1908, 5423},
    {1909, 5552},
    {1910, 5457},
    {1911, 5401},
    {1912, 5402},
    {1913, 5421},
    {1914, 5422},
    {1915, 5405},
    {1916, 5404},
    {1918, 5461},  // a stop point the logs restored did not reach
    {2000, 5500},
    {2002, 5501},
    // No row: success, the buffer ring, the activity log, the repository, unknown codes.
    {0, 4},
    {200, 4},
    {201, 4},
    {900, 4},
    {903, 4},
    {1000, 4},
    {1004, 4},
    {999, 4},
    {2001, 4},
    {-1, 4},
};

TEST(AgentRcMessage, EveryCodeMapsToItsMessageAndOthersToMessage4) {
  // Streaming row.rc names the failing code in the test output.
  for (const Row& row : kRows) EXPECT_EQ(agentRcMessage(row.rc), row.msgNum) << row.rc;
}

TEST(AgentRcMessage, TheTableHasOneRowPerCode) {
  // A repeated code would make the set smaller than the row count. The lookup stops at the first
  // match, so a later duplicate row would never be reached.
  std::set<int> codes;
  for (int i = 0; i < gAgentRcMessageCount; i++) codes.insert(gAgentRcMessages[i].rc);
  EXPECT_EQ(codes.size(), static_cast<size_t>(gAgentRcMessageCount));
  // Pins the size, so a row added to or dropped from the table fails here until kRows and this
  // count follow.
  EXPECT_EQ(gAgentRcMessageCount, 104);
}

TEST(AgentRcMessage, TracesTheLookupAndAnUnknownCode) {
  TraceFileForTest trace({TRC_GENERAL});
  // 419 has a row, so the lookup exits with 3 and writes no unknown-code lines.
  agentRcMessage(419);
  agentRcMessage(999);
  // Each "\n" in the trace formats ends a line, so the entry text and the unknown-code text each
  // appear here as two entries.
  const std::vector<std::string> expected = {
      "Enter agentRcMessage(),",
      "  agentRc : 419",
      "Exit agentRcMessage(), msgNum = 3",
      "Enter agentRcMessage(),",
      "  agentRc : 999",
      "An internal processing error has been detected.",
      "An unknown agent return code (999) has been detected.",
      "Exit agentRcMessage(), msgNum = 4"};
  EXPECT_EQ(trace.texts(), expected);
}

}  // namespace
