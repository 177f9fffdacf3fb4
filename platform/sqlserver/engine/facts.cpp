/*
 * Maps each fact's text name onto a ServerFacts member, and reads or sets a fact as text by the
 * member's type: whole numbers, yes/no words, or the text as it stands. It also builds the
 * server's version banner and the database version that a major version implies.
 */
#include "facts.h"

#include <cstdio>

namespace sqlengine {

// findFact searches these in order, so a name listed twice is only ever found at its first entry.
const FactName kFactNames[13] = {
    {"version-major", &ServerFacts::versionMajor},
    {"version-minor", &ServerFacts::versionMinor},
    {"version-string", &ServerFacts::versionString},
    {"host-name", &ServerFacts::hostName},
    {"net-name", &ServerFacts::netName},
    {"clustered", &ServerFacts::clustered},
    {"code-page", &ServerFacts::codePage},
    {"sort-order", &ServerFacts::sortOrderId},
    {"unicode-locale", &ServerFacts::unicodeLocaleId},
    {"unicode-comparison", &ServerFacts::unicodeComparisonStyle},
    {"mixed-authentication", &ServerFacts::mixedAuthentication},
    {"service-status", &ServerFacts::serviceStatus},
    {"show-advanced-options", &ServerFacts::showAdvancedOptions},
};

namespace {

std::optional<int> toInt(const std::string& text) {
  int value = 0;
  if (!parseWhole(text, value)) return std::nullopt;
  return value;
}

std::optional<bool> toBool(const std::string& text) {
  // Only these lowercase words convert; "Yes" or "2" gives no value.
  if (text == "yes" || text == "true" || text == "on" || text == "1") return true;
  if (text == "no" || text == "false" || text == "off" || text == "0") return false;
  return std::nullopt;
}

}  // namespace

std::string factValue(const ServerFacts& facts, const FactName& fact) {
  if (auto* i = std::get_if<int ServerFacts::*>(&fact.member)) return std::to_string(facts.**i);
  if (auto* b = std::get_if<bool ServerFacts::*>(&fact.member)) return facts.**b ? "yes" : "no";
  return facts.*std::get<std::string ServerFacts::*>(fact.member);
}

// A value that does not convert leaves the member as it was and returns false; a string member
// takes any value, an empty one too.
bool setFactValue(ServerFacts& facts, const FactName& fact, const std::string& value) {
  if (auto* i = std::get_if<int ServerFacts::*>(&fact.member)) {
    auto n = toInt(value);
    if (n) facts.** i = *n;
    return n.has_value();
  }
  if (auto* b = std::get_if<bool ServerFacts::*>(&fact.member)) {
    auto v = toBool(value);
    if (v) facts.** b = *v;
    return v.has_value();
  }
  facts.*std::get<std::string ServerFacts::*>(fact.member) = value;
  return true;
}

const FactName* findFact(const std::string& name) {
  for (const FactName& fact : kFactNames) {
    if (name == fact.name) return &fact;
  }
  return nullptr;
}

std::string versionStringOf(const ServerFacts& facts) {
  // A stored version string wins. Otherwise the banner comes from the kReleases row matching the
  // major version: major 8, minor 0 gives "2000 - 8.00.2039". An unknown major gets an empty
  // product and build 0.
  if (!facts.versionString.empty()) return facts.versionString;
  struct Release {
    int major;
    const char* product;
    int build;
  };
  static constexpr Release kReleases[] = {
      {6, "6.50", 201}, {7, "7.00", 1063}, {8, "2000", 2039}, {9, "2005", 1399}};
  const char* product = "";
  int build = 0;
  for (const Release& r : kReleases) {
    if (r.major == facts.versionMajor) {
      product = r.product;
      build = r.build;
    }
  }
  char text[128];
  std::snprintf(text, sizeof text, "Microsoft SQL Server  %s - %d.%02d.%d (Intel X86)", product,
                facts.versionMajor, facts.versionMinor, build);
  return text;
}

int databaseVersionFor(int versionMajor) {
  return versionMajor <= 7 ? 515 : versionMajor == 8 ? 539 : 611;
}

}  // namespace sqlengine
