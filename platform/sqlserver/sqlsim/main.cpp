// sqlsim: sets up and inspects the emulated SQL Server instances of $ZARNAK_ROOT.
// --help prints the usage on standard output. Exit code 0 done, 1 the server refused, 2 a wrong
// command line, whose message names the argument at fault.
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"

namespace {

// One row of the command table: name is matched exactly against the first argument, words and
// maxWords bound the count of positional words parseArgs leaves, usage is printed both in the help
// and under each error, and run's return value becomes the process exit code.
struct Command {
  const char* name;
  std::size_t words;     // positional words required after the command
  std::size_t maxWords;  // and the most it takes
  // Handed unchanged to sqlsim::parseArgs; the third member is set only for machine and server,
  // the two commands whose usage takes NAME=VALUE words.
  sqlsim::ArgRules rules;
  const char* usage;
  int (*run)(const sqlsim::Args&);
};

// Searched in order by exact name, and printed in this order by the help. For example, "show inst1
// sales" leaves the words {inst1, sales}, which is within show's 1 to 2.
const Command kCommands[] = {
    {"machine",
     0,
     0,
     {{}, {}, true},
     "machine [name=NAME] [dmo-version=N] [dmo-version-minor=N]",
     sqlsim::cmdMachine},
    {"create", 1, 1, {{}, {"version"}}, "create INSTANCE [--version 7|8|9]", sqlsim::cmdCreate},
    {"remove", 1, 1, {}, "remove INSTANCE", sqlsim::cmdRemove},
    {"list", 0, 0, {}, "list", sqlsim::cmdList},
    {"show", 1, 2, {}, "show INSTANCE [DATABASE]", sqlsim::cmdShow},
    {"server", 1, 1, {{}, {}, true}, "server INSTANCE [FACT=VALUE ...]", sqlsim::cmdServer},
    {"login",
     2,
     2,
     {{"windows"}, {"password", "sysadmin", "refused"}},
     "login INSTANCE NAME [--windows] [--password P] [--sysadmin yes|no] [--refused yes|no]",
     sqlsim::cmdLogin},
    {"login-remove", 2, 2, {}, "login-remove INSTANCE NAME", sqlsim::cmdLoginRemove},
    {"database",
     2,
     2,
     {{"system"}, {"group", "file", "log", "compatibility", "version"}},
     "database INSTANCE DB [--group NAME]... [--file GROUP:LOGICAL:KB[:PATH]]...\n"
     "         [--log LOGICAL:KB[:PATH]]... [--compatibility N] [--version N] [--system]",
     sqlsim::cmdDatabase},
    {"drop", 2, 2, {}, "drop INSTANCE DB", sqlsim::cmdDrop},
    {"pages",
     5,
     5,
     {{}, {"seed", "pattern"}},
     "pages INSTANCE DB FILE FIRST COUNT [--seed N | --pattern TEXT]",
     sqlsim::cmdPages},
    {"log",
     2,
     2,
     {{}, {"count", "time", "mark"}},
     "log INSTANCE DB [--count N] [--time 'YYYY-MM-DD HH:MM:SS'] [--mark NAME]",
     sqlsim::cmdLog},
    {"option", 4, 4, {}, "option INSTANCE DB OPTION on|off", sqlsim::cmdOption},
    {"status",
     3,
     3,
     {},
     "status INSTANCE DB online|restoring|standby|offline|...|NUMBER",
     sqlsim::cmdStatus},
    {"checksum", 2, 2, {}, "checksum INSTANCE DB", sqlsim::cmdChecksum},
    {"fault",
     2,
     3,
     {{}, {"message", "hresult", "text", "skip", "times"}},
     "fault INSTANCE connect|call|statement|thread|copy [TARGET] [--message N]\n"
     "         [--hresult 0xHHHHHHHH] [--text TEXT] [--skip N] [--times N]",
     sqlsim::cmdFault},
    {"faults", 1, 2, {}, "faults INSTANCE [clear]", sqlsim::cmdFaults},
    {"history", 1, 2, {}, "history INSTANCE [DB]", sqlsim::cmdHistory},
    {"history-delete",
     1,
     2,
     {{}, {"before", "set"}},
     "history-delete INSTANCE [DB] [--before 'YYYY-MM-DD HH:MM[:SS]'] [--set N]",
     sqlsim::cmdHistoryDelete},
};

// Prints the two header lines, then one line per table row; a multi-line usage carries its own
// indentation after its newline.
void printUsage(FILE* streamP) {
  std::fprintf(streamP, "usage: sqlsim COMMAND ...\n  sqlsim --help\n");
  for (const Command& c : kCommands) std::fprintf(streamP, "  sqlsim %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  // Only a lone help or --help counts here: "help x" falls through to the unknown-command path and
  // exits with 2.
  if (argc == 2 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    printUsage(stdout);
    return 0;
  }
  // No command at all: the usage goes to standard error, and the exit code is 2 as for any wrong
  // command line.
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    sqlsim::Args args;
    std::string error;
    // Parsing starts at argv[2], past the program and the command name; parseArgs fills error with
    // the message that names the argument at fault.
    if (!sqlsim::parseArgs(argc, argv, 2, c.rules, args, error))
      return sqlsim::usage(error + "\nusage: sqlsim " + c.usage);
    // Too few words has no single argument to blame, so only the usage is printed; "pages inst1
    // master master 0" leaves 4 words where 5 are needed.
    if (args.words.size() < c.words) return sqlsim::usage(std::string("usage: sqlsim ") + c.usage);
    // The first surplus word sits at index maxWords: "checksum inst1 master extra" leaves 3 words
    // against a maximum of 2, so words[2], "extra", is the one named.
    if (args.words.size() > c.maxWords) {
      return sqlsim::usage("unexpected argument '" + args.words[c.maxWords] + "'\nusage: sqlsim " +
                           c.usage);
    }
    return c.run(args);
  }
  // No row matched the name; a wrong command line exits with 2.
  std::fprintf(stderr, "sqlsim: unknown command '%s'; sqlsim --help lists them\n", argv[1]);
  return 2;
}
