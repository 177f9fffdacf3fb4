// Parsing, checking and encoding of the message catalogue.
#include "catalogue.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <map>
#include <sstream>

namespace msgc {
namespace {

// Splits off the next blank-separated word of line at pos.
std::string nextWord(const std::string& line, size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  // When only blanks remain, start equals the line's length and the result is empty; parseLine
  // tests for that empty word to report a missing field such as the response.
  size_t start = pos;
  while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
  return line.substr(start, pos - start);
}

// Gives the digit's value 0 to 15, or -1 for any other character so that readText refuses the
// escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the quoted text at pos, resolving escapes. Only blanks may follow it.
bool readText(const std::string& line, size_t pos, std::string* textP, std::string* errorP) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  // pos is the first character after the inserts field; after any blanks the text must open with a
  // quote.
  if (pos >= line.size() || line[pos] != '"')
    return *errorP = "the text must be in double quotes", false;
  std::string text;
  // Runs to the first unescaped quote; an escaped \" is consumed by the switch and never ends the
  // text.
  for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
    if (line[pos] != '\\') {
      text += line[pos];
      continue;
    }
    // Stepping past the backslash lets the switch see the escape letter; a backslash that ends the
    // line gives '\0' and falls to the default case.
    char e = ++pos < line.size() ? line[pos] : '\0';
    switch (e) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      case '"':
        text += '"';
        break;
      case 'x': {
        // Exactly two hex digits must follow: \x41 gives hi 4 and lo 1, so 4 * 16 + 1 = 65, the
        // byte 'A'. A result of zero is refused, as the catalogue format forbids \x00.
        int hi = pos + 1 < line.size() ? hexValue(line[pos + 1]) : -1;
        int lo = pos + 2 < line.size() ? hexValue(line[pos + 2]) : -1;
        if (hi < 0 || lo < 0 || hi * 16 + lo == 0) return *errorP = "bad \\x escape", false;
        text += static_cast<char>(hi * 16 + lo);
        // pos moves to the second digit, and the loop's ++pos then steps past it.
        pos += 2;
        break;
      }
      default:
        return *errorP = std::string("unknown escape \\") + e, false;
    }
  }
  // Reaching the end means the loop never met an unescaped quote.
  if (pos >= line.size()) return *errorP = "the text has no closing quote", false;
  // Everything after the closing quote must be blank, so the text has to be the line's last field.
  for (++pos; pos < line.size(); ++pos) {
    if (line[pos] != ' ' && line[pos] != '\t')
      return *errorP = "text after the closing quote", false;
  }
  *textP = text;
  return true;
}

bool readNumber(const std::string& word, unsigned* numberP) {
  // At most five digits keeps std::stoul far from overflow, and leading zeros pass, so 00042 reads
  // as 42; the range check then refuses 0 and anything above 65535.
  if (word.empty() || word.size() > 5 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  unsigned long n = std::stoul(word);
  if (n < 1 || n > 65535) return false;
  *numberP = static_cast<unsigned>(n);
  return true;
}

// A lone "-" means no inserts. Otherwise each comma-separated name must map to a type; the loop
// runs while start <= size, so a trailing comma leaves one more, empty, name to check.
bool readInserts(const std::string& word, std::vector<NlsArgType>* insertsP, std::string* errorP) {
  insertsP->clear();
  if (word == "-") return true;
  size_t start = 0;
  while (start <= word.size()) {
    // find returns npos for the last name, and min turns that into the word's end.
    size_t end = std::min(word.find(',', start), word.size());
    NlsArgType t = nlsArgTypeOf(word.data() + start, end - start);
    if (t == NLS_ARG_NONE)
      return *errorP = "unknown insert type '" + word.substr(start, end - start) + "'", false;
    insertsP->push_back(t);
    start = end + 1;
  }
  return true;
}

// A capital, then capitals, digits and underscores: a C++ name that no keyword takes.
bool isSymbol(const std::string& word) {
  return !word.empty() && word[0] >= 'A' && word[0] <= 'Z' &&
         std::all_of(word.begin(), word.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
         });
}

// Reads the five blank-separated fields in their fixed order and checks them number first, so the
// first fault on a line is the one reported; whatever follows the inserts field goes to readText
// as the quoted text.
bool parseLine(const std::string& line, Message* msgP, std::string* errorP) {
  size_t pos = 0;
  std::string number = nextWord(line, pos);
  std::string symbol = nextWord(line, pos);
  std::string severity = nextWord(line, pos);
  std::string response = nextWord(line, pos);
  std::string inserts = nextWord(line, pos);
  if (!readNumber(number, &msgP->number))
    return *errorP = "the message number must be 1 to 65535", false;
  if (!isSymbol(symbol)) {
    return *errorP = "the symbol '" + symbol +
                     "' is not a capital followed by capitals, digits and underscores",
           false;
  }
  msgP->symbol = symbol;
  // Only a single letter can be a severity, and a negative answer or one above NLS_SEVERITY_MAX is
  // refused. For 52 Z - - "x", Z passes as a symbol, "-" fails here, and the missing-symbol hint
  // is added.
  int sev = severity.size() == 1 ? nlsSeverityOf(severity[0]) : -1;
  if (sev < 0 || sev > static_cast<int>(NLS_SEVERITY_MAX)) {
    // A line of the form before symbols: its severity stands where the symbol goes.
    bool symbolMissing = symbol.size() == 1 && nlsSeverityOf(symbol[0]) >= 0;
    return *errorP = std::string("the severity must be one of ZTRKIWES") +
                     (symbolMissing ? " (is the symbol missing?)" : ""),
           false;
  }
  msgP->severity = static_cast<unsigned>(sev);
  if (response.empty()) return *errorP = "the response is missing", false;
  // A "-" stores an empty response, and the length limit below applies to the stored value.
  msgP->response = response == "-" ? "" : response;
  if (msgP->response.size() > NLS_RESPONSE_MAX)
    return *errorP = "the response is longer than 7 characters", false;
  if (!readInserts(inserts, &msgP->inserts, errorP)) return false;
  // pos now sits after the inserts field, so the text is read from there to the end of the line.
  return readText(line, pos, &msgP->text, errorP);
}

// A conversion found in a text: the offset of its '%' and what nlsParseConversion made of it.
struct Conversion {
  size_t at;  // offset of the '%'
  NlsConversion conv;
};

bool scanConversions(const std::string& text, std::vector<Conversion>* convsP,
                     std::string* errorP) {
  // Walks the text once; at each '%' nlsParseConversion reads a whole conversion, and its length
  // is then skipped so none of its characters is scanned again.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    Conversion c{i, {}};
    const char* why = nullptr;
    if (nlsParseConversion(text.c_str() + i, &c.conv, &why) != 0) {
      return *errorP = "conversion at column " + std::to_string(i + 1) + ": " + why, false;
    }
    // A conversion whose type is NLS_ARG_NONE takes no argument and is not kept; the tests accept
    // "100%% done" with no insert for it.
    if (c.conv.type != NLS_ARG_NONE) convsP->push_back(c);
    // The loop's ++i supplies the last step, so i lands just after the conversion.
    i += c.conv.length - 1;
  }
  return true;
}

// Renders a type list for error messages, writing "-" for an empty one as the source does.
std::string typeList(const std::vector<NlsArgType>& types) {
  std::string s = insertTypeNames(types);
  return s.empty() ? "-" : s;
}

// A plain printf format: its arguments, "*" widths included, are the inserts in order.
bool checkPlain(const Message& msg, const std::vector<Conversion>& convs, std::string* errorP) {
  std::vector<NlsArgType> wanted;
  for (const Conversion& c : convs) {
    // Each "*" width takes an int before the conversion's own value, so "%*llu" wants int,ullong.
    wanted.insert(wanted.end(), c.conv.starWidths, NLS_ARG_INT);
    wanted.push_back(c.conv.type);
  }
  // Order and types are compared together, so "%s %s" against str reports str,str against str.
  if (wanted == msg.inserts) return true;
  *errorP = "the text takes " + typeList(wanted) + " but the inserts are " + typeList(msg.inserts);
  return false;
}

// Pieces of the reordering form are printed as they stand: "%%" becomes "%".
std::string literalPiece(const std::string& text, size_t from, size_t to) {
  std::string piece;
  for (size_t i = from; i < to; ++i) {
    piece += text[i];
    // Skipping the second '%' of a pair keeps one of them, so "50%%" becomes "50%"; a lone '%' is
    // kept as it is.
    if (text[i] == '%' && i + 1 < to && text[i + 1] == '%') ++i;
  }
  return piece;
}

// Sorts every insert type into one of four kinds; all integer types, char included, fall to
// NLS_KIND_INTEGER.
uint8_t kindOf(NlsArgType t) {
  if (t == NLS_ARG_DOUBLE) return NLS_KIND_DOUBLE;
  if (t == NLS_ARG_STR) return NLS_KIND_TEXT;
  if (t == NLS_ARG_PTR) return NLS_KIND_POINTER;
  return NLS_KIND_INTEGER;
}

// Every conversion numbered: insert k is the k-th conversion of the text, argument N$ its value.
bool encodeNumbered(const Message& msg, const std::vector<Conversion>& convs, std::string* encodedP,
                    std::string* errorP) {
  // insertOfArg[p - 1] holds the index k of the conversion numbered p. For "%2$d copies of
  // %1$-10s", conversion 0 is numbered 2 and conversion 1 is numbered 1, giving the table 1,0.
  size_t n = convs.size();
  std::vector<int> insertOfArg(n, -1);
  for (size_t k = 0; k < n; ++k) {
    const NlsConversion& c = convs[k].conv;
    // A position of 0 marks an unnumbered conversion, so a text that mixes both styles fails here.
    if (c.position == 0 || c.starWidths != 0) {
      return *errorP = "a numbered text needs every conversion numbered and no \"*\" width", false;
    }
    // With n conversions that each use a distinct number from 1 to n, the numbers form a
    // permutation, and every entry of insertOfArg is filled before encoding.
    if (c.position > n || insertOfArg[c.position - 1] >= 0) {
      return *errorP = "the numbered conversions must use 1 to " + std::to_string(n) + " once each",
             false;
    }
    insertOfArg[c.position - 1] = static_cast<int>(k);
  }
  // The count and each index are stored below as a single byte, bounded by NLS_INSERTS_MAX.
  if (n != msg.inserts.size() || n > NLS_INSERTS_MAX) {
    return *errorP = "the text has " + std::to_string(n) + " inserts but " +
                     std::to_string(msg.inserts.size()) + " are declared",
           false;
  }
  // The form opens with a zero byte, which sets it apart from a plain format, followed by the
  // insert count and the table of conversion indices by argument.
  std::string out(1, '\0');
  out += static_cast<char>(n);
  for (int k : insertOfArg) out += static_cast<char>(k);
  for (const Conversion& cv : convs) {
    // Each conversion's type must equal the insert declared at its own number, not at its place in
    // the text.
    if (cv.conv.type != msg.inserts[cv.conv.position - 1]) {
      return *errorP = "insert " + std::to_string(cv.conv.position) + " is declared " +
                       nlsArgTypeName(msg.inserts[cv.conv.position - 1]) +
                       " but its conversion takes " + nlsArgTypeName(cv.conv.type),
             false;
    }
    std::string conv = msg.text.substr(cv.at, cv.conv.length);
    // The digits start at index 1, so find('$') gives their length plus one; erasing that many
    // characters from index 1 removes "2$" and "12$" alike.
    conv.erase(1, conv.find('$'));  // "%2$-8s" -> "%-8s"
    // Each entry is a zero byte, the kind, and the conversion without its number, ended by a zero
    // byte; the test reads the first byte as a count of widths, always zero since "*" widths are
    // refused.
    out += '\0';
    out += static_cast<char>(kindOf(cv.conv.type));
    out += conv;
    out += '\0';
  }
  // n conversions cut the text into n + 1 literal pieces, each ended by a zero byte, the last
  // taken after the final conversion.
  size_t from = 0;
  for (const Conversion& cv : convs) {
    out += literalPiece(msg.text, from, cv.at) + '\0';
    from = cv.at + cv.conv.length;
  }
  out += literalPiece(msg.text, from, msg.text.size()) + '\0';
  *encodedP = out;
  return true;
}

// Writes v's low 16 bits little-endian at at; b must already reach at + 1.
void putU16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Splits the encoded text into segments of at most NLS_SEGMENT_TEXT_MAX bytes, each a 2-byte
// header, an optional response and then its text; the do loop yields one segment even for an empty
// text.
std::string encodeRecord(const Message& msg, const std::string& text) {
  std::string rec;
  size_t at = 0;
  do {
    size_t len = std::min<size_t>(text.size() - at, NLS_SEGMENT_TEXT_MAX);
    // more is set on every segment but the last, and only the last carries the response.
    bool more = at + len < text.size();
    std::string response = more ? "" : msg.response;
    NlsSegmentHeader h{static_cast<unsigned>(len), static_cast<unsigned>(response.size()),
                       msg.severity, more};
    std::string hdr(2, '\0');
    putU16(hdr, 0, nlsEncodeSegmentHeader(h));
    rec += hdr + response + text.substr(at, len);
    at += len;
  } while (at < text.size());
  return rec;
}

}  // namespace

std::string insertTypeNames(const std::vector<NlsArgType>& types) {
  std::string s;
  // Joins the names with commas and no spaces, as in int,ullong; an empty list gives "".
  for (NlsArgType t : types) s += (s.empty() ? "" : ",") + std::string(nlsArgTypeName(t));
  return s;
}

bool parseCatalogue(std::istream& in, const std::string& name, std::vector<Message>* messagesP,
                    std::vector<std::string>* errorsP) {
  // seen maps each accepted number to its line, and symbols maps each accepted symbol to its
  // number and line, so a repeat can say where the first one was.
  std::map<unsigned, int> seen;
  std::map<std::string, std::pair<unsigned, int>> symbols;  // number and line
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    // Drops the carriage return of a CRLF line, so that it does not fail the check for text after
    // the closing quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Message msg;
    msg.line = lineNo;
    std::string error, encoded;
    std::string where = name + ":" + std::to_string(lineNo) + ": ";
    // Encoding is tried here as well, so conversion and length faults are reported against their
    // line; on any fault the line is skipped and scanning goes on, giving one report per faulty
    // line.
    if (!parseLine(line, &msg, &error) || !encodeText(msg, &encoded, &error)) {
      errorsP->push_back(where + error);
      continue;
    }
    // Only lines that passed are recorded, so the first accepted definition wins and later ones
    // are reported against it.
    auto [it, fresh] = seen.emplace(msg.number, lineNo);
    if (!fresh) {
      errorsP->push_back(where + "message " + std::to_string(msg.number) +
                         " is already defined on line " + std::to_string(it->second));
      continue;
    }
    // The symbol is checked only after the number, so a line that repeats both reports the number.
    auto [named, freshName] = symbols.emplace(msg.symbol, std::make_pair(msg.number, lineNo));
    if (!freshName) {
      errorsP->push_back(where + "the symbol " + msg.symbol + " already names message " +
                         std::to_string(named->second.first) + " on line " +
                         std::to_string(named->second.second));
      continue;
    }
    messagesP->push_back(msg);
  }
  // Numbers are unique by now, so the order is fully set, and buildRepository takes the last
  // message as the highest.
  std::sort(messagesP->begin(), messagesP->end(),
            [](const Message& a, const Message& b) { return a.number < b.number; });
  // The whole vector is checked, so errors it already held on entry also give false.
  return errorsP->empty();
}

bool encodeText(const Message& msg, std::string* encodedP, std::string* errorP) {
  std::vector<Conversion> convs;
  if (!scanConversions(msg.text, &convs, errorP)) return false;
  // One numbered conversion is enough to choose the reordering form, which then requires all of
  // them to be numbered.
  bool numbered = std::any_of(convs.begin(), convs.end(),
                              [](const Conversion& c) { return c.conv.position != 0; });
  if (numbered) {
    if (!encodeNumbered(msg, convs, encodedP, errorP)) return false;
  } else {
    if (!checkPlain(msg, convs, errorP)) return false;
    *encodedP = msg.text;
  }
  // Severities from NLS_SEVERITY_PREFIX up are shown with a prefix of NLS_PREFIX_LEN bytes, which
  // counts against the same limit as the text.
  size_t prefix = msg.severity >= NLS_SEVERITY_PREFIX ? NLS_PREFIX_LEN : 0;
  if (prefix + encodedP->size() > NLS_MSG_MAX - 1) {
    return *errorP = "the text is longer than a message may be (" +
                     std::to_string(NLS_MSG_MAX - 1 - prefix) + " bytes)",
           false;
  }
  return true;
}

bool buildRepository(const std::vector<Message>& messages, std::string* bytesP,
                     std::string* errorP) {
  // messages must be sorted, so the last one holds the highest number; with none, the file is just
  // the header block.
  unsigned highest = messages.empty() ? 0 : messages.back().number;
  // The header fills the first block, then comes a 2-byte slot for each number from 1 to highest,
  // rounded up to whole blocks: with 64-byte blocks and highest 40, 64 + 80 = 144 rounds up to
  // 192.
  size_t indexEnd = NLS_BLOCK_SIZE + 2 * static_cast<size_t>(highest);
  std::string file((indexEnd + NLS_BLOCK_SIZE - 1) / NLS_BLOCK_SIZE * NLS_BLOCK_SIZE, '\0');
  // The control word goes in bytes 0 to 3, least significant byte first.
  for (int i = 0; i < 4; ++i) file[i] = static_cast<char>((NLS_CONTROL_WORD >> (8 * i)) & 0xFF);
  putU16(file, 4, highest);  // not read by the agent; a help for whoever inspects the file
  for (const Message& msg : messages) {
    std::string text, error;
    if (!encodeText(msg, &text, &error))
      return *errorP = "message " + std::to_string(msg.number) + ": " + error, false;
    // Records are appended at the current end, which is block-aligned; the stored number is the
    // block's index plus one, so a record at byte 192 is stored as 4, and a slot left at 0 marks a
    // missing message.
    size_t block = file.size() / NLS_BLOCK_SIZE + 1;
    // The block number must fit its 16-bit slot.
    if (block > 0xFFFF)
      return *errorP = "the repository would be larger than its index can address", false;
    putU16(file, NLS_BLOCK_SIZE + 2 * (msg.number - 1), static_cast<unsigned>(block));
    file += encodeRecord(msg, text);
    // Padding to the next block boundary keeps the following record aligned.
    file.resize((file.size() + NLS_BLOCK_SIZE - 1) / NLS_BLOCK_SIZE * NLS_BLOCK_SIZE, '\0');
  }
  *bytesP = file;
  return true;
}

std::string insertTableSource(const std::vector<Message>& messages) {
  std::string source =
      "// Made by msgcompile from the message catalogue: the inserts the callers of each message\n"
      "// pass, so that a text in the repository that does not take them is never expanded.\n"
      "#include <cstddef>\n\n#include \"msgformat.h\"\n\n"
      "extern const NlsInsertDecl nlsAgentInserts[];\n"
      "extern const size_t nlsAgentInsertCount;\n\n"
      "const NlsInsertDecl nlsAgentInserts[] = {\n";
  for (const Message& msg : messages) {
    source +=
        "    {" + std::to_string(msg.number) + ", \"" + insertTypeNames(msg.inserts) + "\"},\n";
  }
  source += "};\nconst size_t nlsAgentInsertCount = " + std::to_string(messages.size()) + ";\n";
  return source;
}

std::string messageIdsHeader(const std::vector<Message>& messages) {
  std::string header =
      "// Made by msgcompile from the message catalogue: each message's number by its symbol.\n"
      "#pragma once\n\n"
      "namespace zmsg {\n\n"
      "enum Id : int {\n";
  for (const Message& msg : messages) {
    header += "  " + msg.symbol + " = " + std::to_string(msg.number) + ",\n";
  }
  header += "};\n\n}  // namespace zmsg\n";
  return header;
}

}  // namespace msgc
