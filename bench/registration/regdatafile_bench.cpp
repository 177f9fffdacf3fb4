// The wizard's load of its data file when one language line holds many words, against the same
// words spread over many lines, paired in one run: 600,000 part numbers on one line against 600
// lines of 1,000, each file loaded from memory. The goal: the long line loads in time linear in
// its length, >= 0.3 of the short lines' speed (it measured 0.46 to 0.49 on a loaded machine:
// its 9 MB string outgrows the caches where a short line stays in them). A word split that cut
// the head off the rest of the line at every word measured 0.003 (248 s against 0.7 s).
//   regdatafile_bench [--repeats N] [--header]
#include <memory>
#include <sstream>
#include <string>

#include "pairbench.h"
#include "regdatafile.h"
#include "reglang.h"

namespace {

constexpr int kWords = 600000;
constexpr int kShortLineWords = 1000;

// The stored data file of lines "lang enu:" with kWords part numbers, wordsPerLine a line.
std::string dataFile(int wordsPerLine) {
  std::string stored, line, one;
  for (int word = 0; word < kWords; ++word) {
    if (line.empty()) line = "lang enu:";
    line += " ZK-" + std::to_string(100000 + word) + "-ENU";
    if ((word + 1) % wordsPerLine != 0 && word + 1 < kWords) continue;
    regEncodeDataLine(line, one);
    stored += one;
    line.clear();
  }
  return stored;
}

double loadSeconds(const std::string& stored) {
  double start = benchNow();
  CRegDataFile file(std::make_unique<std::istringstream>(stored));
  file.load();
  double seconds = benchNow() - start;
  return file.valuesForLanguage(kLanguageEnglish).size() == kWords ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = benchParseOptions(
      argc, argv, "usage: regdatafile_bench\n  The load of a data file with one long line.");
  benchRefuseRest(options, argv[0]);
  if (options.header) benchPrintHeader();
  const std::string oneLine = dataFile(kWords), shortLines = dataFile(kShortLineWords);
  benchPrintRow(benchPairRun(
      "data file load, 600,000 part numbers on one line, vs 600 lines", ">= 0.3", options.repeats,
      [&] { return loadSeconds(oneLine); }, [&] { return loadSeconds(shortLines); }));
  return 0;
}
