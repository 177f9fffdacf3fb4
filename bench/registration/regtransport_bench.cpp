// The wizard's reading of an automatic proxy script whose return statements are all in upper
// case (the rule looks for "return" and, where none is left, for "RETURN"), against the same
// script in lower case, paired in one run:
//   - the scan of a 2 MiB script (twice the size a fetched script may have), in memory;
//   - the fetch of a script just under the 1 MiB cap from a server on 127.0.0.1 and its scan.
// The goal: a 2 MiB upper-case script is read in well under a second, as fast as a lower-case
// one (a scan that searched the rest of the script again for every statement took 84 s).
//   regtransport_bench [--repeats N] [--header]
#include <cstdio>
#include <string>

#include "pairbench.h"
#include "regconntype.h"
#include "regexchange.h"
#include "regloopback_testutil.h"

namespace {

// Statements up to size bytes, each with a comment of "r"s before its keyword.
std::string script(std::size_t size, const std::string& keyword) {
  std::string text = "function FindProxyForURL(url, host) {";
  const std::string statement =
      " /*" + std::string(32, 'r') + "*/ " + keyword + " \"PROXY 127.0.0.1:3128\";";
  while (text.size() + statement.size() + 2 < size) text += statement;
  return text + " }";
}

double scanSeconds(const std::string& text) {
  double start = benchNow();
  std::string entries = autoProxyReturns(text);
  double seconds = benchNow() - start;
  return entries.empty() ? -1 : seconds;
}

double fetchSeconds(const std::string& text) {
  regtest::Origin origin({regtest::replyOf(text)}, 1);
  regResetConnectionSettings();
  g_autoConfigUrl = "http://" + origin.address() + "/proxy.pac";
  double start = benchNow();
  int type = fetchAutoProxyScript(45);
  double seconds = benchNow() - start;
  return type == kConnectionProxy ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options = benchParseOptions(
      argc, argv, "usage: regtransport_bench\n  The reading of an upper-case proxy script.");
  benchRefuseRest(options, argv[0]);
  if (options.header) benchPrintHeader();
  const std::string upper = script(2 << 20, "RETURN"), lower = script(2 << 20, "return");
  benchPrintRow(benchPairRun(
      "proxy script scan, 2 MiB of RETURN, vs return", ">= 0.5, under 1 s", options.repeats,
      [&] { return scanSeconds(upper); }, [&] { return scanSeconds(lower); }));
  const std::string upperFetched = script(kMaxReplySize - 64, "RETURN");
  const std::string lowerFetched = script(kMaxReplySize - 64, "return");
  benchPrintRow(benchPairRun(
      "proxy script fetch and scan, 1 MiB of RETURN, vs return", ">= 0.5", options.repeats,
      [&] { return fetchSeconds(upperFetched); }, [&] { return fetchSeconds(lowerFetched); }));
  return 0;
}
