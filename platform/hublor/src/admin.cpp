/*
 * Administers the store. Nodes, management classes, binding rules and server facts are kept in the
 * catalogue through prepared statements. Fault rules live in the store's fault file, which is read
 * whole and replaced whole. Node additions and changes run inside a WriteTxn, so the existence
 * check and every update commit together. Class, rule and fact writes are single statements. A bad
 * input raises AdminError.
 */
#include "admin.h"

#include <unistd.h>

#include "hublorapi.h"
#include "newfile.h"
#include "options.h"

namespace hublor {
namespace {

// Pairs the short fact name an administrator uses with the settings key the catalogue stores it
// under.
struct FactName {
  const char* shortName;
  const char* key;
};

// serverFacts reports the facts in this order, and setServerFact accepts only these seven short
// names.
constexpr FactName kFacts[] = {
    {"name", "server_name"},        {"host", "server_host"}, {"type", "server_type"},
    {"version", "server_version"},  {"domain", "domain"},    {"policyset", "policy_set"},
    {"compression", "compression"},
};

// Empty text and text longer than max are rejected. For example, with max 64 a 64-character name
// passes and a 65-character one throws "... must have 1 to 64 characters".
void checkLength(const std::string& text, size_t max, const char* what) {
  if (text.empty() || text.size() > max) {
    throw AdminError(std::string(what) + " must have 1 to " + std::to_string(max) + " characters");
  }
}

// Each field the change sets becomes its own UPDATE keyed by the already upper-cased name. Both
// callers hold a WriteTxn, so a check that throws midway leaves earlier updates uncommitted, and
// the transaction's destructor rolls them back.
void applyNodeChange(Catalog& catalog, const std::string& name, const NodeChange& change) {
  if (change.password) {
    checkLength(*change.password, PELK_MAX_PASSWORD_LENGTH, "a password");
    catalog.prepare("UPDATE nodes SET password = ? WHERE name = ?")
        .bind(1, *change.password)
        .bind(2, name)
        .run();
  }
  if (change.expired) {
    catalog.prepare("UPDATE nodes SET expired = ? WHERE name = ?")
        .bind(1, *change.expired ? 1 : 0)
        .bind(2, name)
        .run();
  }
  if (change.mayDelete) {
    catalog.prepare("UPDATE nodes SET may_delete = ? WHERE name = ?")
        .bind(1, *change.mayDelete ? 1 : 0)
        .bind(2, name)
        .run();
  }
  if (change.maxTxn) {
    // The bounds are inclusive: 1 and 65535 are stored, while 0 and 65536 throw.
    if (*change.maxTxn < 1 || *change.maxTxn > 65535) {
      throw AdminError("the transaction limit must lie between 1 and 65535");
    }
    catalog.prepare("UPDATE nodes SET max_txn = ? WHERE name = ?")
        .bind(1, *change.maxTxn)
        .bind(2, name)
        .run();
  }
}

std::string readAll(const std::filesystem::path& file) {
  std::string text;
  zkroot::readFileText(file.string(), text);  // a file refused reads as none
  return text;
}

// Written beside and renamed over the old file: readers never see half a file.
void writeAtomically(const std::filesystem::path& file, const std::string& text) {
  // Any result other than Done becomes an AdminError naming the file.
  if (zkroot::replaceFile(file.string(), text, 0666, true) != zkroot::Replaced::Done)
    throw AdminError("cannot write " + file.string());
}

}  // namespace

void addNode(Catalog& catalog, const std::string& name, const std::string& password,
             const NodeChange& change) {
  // Lengths are checked on the name as given, before it is upper-cased.
  checkLength(name, PELK_MAX_NODE_LENGTH, "a node name");
  checkLength(password, PELK_MAX_PASSWORD_LENGTH, "a password");
  std::string node = upperCase(name);
  // The transaction opens before the lookup, so no other writer can add the same node between the
  // check and the insert.
  WriteTxn txn(catalog);
  // The comparison uses upper-cased names, so "alpha" and "ALPHA" count as the same node.
  if (findNode(catalog, node)) throw AdminError("node " + node + " exists");
  catalog.prepare("INSERT INTO nodes(name, password) VALUES(?, ?)")
      .bind(1, node)
      .bind(2, password)
      .run();
  // A password in the change replaces the one just inserted, because its UPDATE runs after the
  // INSERT.
  applyNodeChange(catalog, node, change);
  txn.commit();
}

void changeNode(Catalog& catalog, const std::string& name, const NodeChange& change) {
  // The name is upper-cased the same way addNode stores it, so the lookup ignores the case of the
  // input.
  std::string node = upperCase(name);
  WriteTxn txn(catalog);
  if (!findNode(catalog, node)) throw AdminError("no node " + node);
  applyNodeChange(catalog, node, change);
  txn.commit();
}

std::vector<Node> listNodes(Catalog& catalog) {
  std::vector<Node> nodes;
  // Names arrive sorted, and each is expanded to its full record by findNode while the select is
  // still stepping.
  Stmt stmt = catalog.prepare("SELECT name FROM nodes ORDER BY name");
  while (stmt.step()) nodes.push_back(*findNode(catalog, stmt.text(0)));
  return nodes;
}

void defineClass(Catalog& catalog, const ManagementClass& mc) {
  checkLength(mc.name, PELK_MAX_MC_NAME_LENGTH, "a class name");
  checkLength(mc.dest, PELK_MAX_CG_DEST_LENGTH, "a copy destination");
  // This is an upsert: defining an existing class name overwrites its copy-group flag and
  // destination instead of failing.
  catalog
      .prepare(
          "INSERT INTO classes(name, backup_cg, dest) VALUES(?, ?, ?) "
          "ON CONFLICT(name) DO UPDATE SET backup_cg = excluded.backup_cg, "
          "dest = excluded.dest")
      .bind(1, mc.name)
      .bind(2, mc.backupCg ? 1 : 0)
      .bind(3, mc.dest)
      .run();
}

std::vector<ManagementClass> listClasses(Catalog& catalog) {
  std::vector<ManagementClass> classes;
  Stmt stmt = catalog.prepare("SELECT name, backup_cg, dest FROM classes ORDER BY name");
  while (stmt.step()) classes.push_back({stmt.text(0), stmt.integer(1) != 0, stmt.text(2)});
  return classes;
}

void setDefaultClass(Catalog& catalog, const std::string& name) {
  // Only a class that classBinding finds can become the default; the name is stored as given.
  if (!classBinding(catalog, name)) throw AdminError("no class " + name);
  catalog.setSetting("default_class", name);
}

void addRule(Catalog& catalog, const BindRule& rule) {
  // An exclude rule needs no existing class, so its class text is stored without that check.
  if (!rule.exclude && !classBinding(catalog, rule.mc)) throw AdminError("no class " + rule.mc);
  catalog.prepare("INSERT INTO rules(fs, hl, ll, class, exclude) VALUES(?, ?, ?, ?, ?)")
      .bind(1, rule.fs)
      .bind(2, rule.hl)
      .bind(3, rule.ll)
      .bind(4, rule.mc)
      .bind(5, rule.exclude ? 1 : 0)
      .run();
}

std::vector<BindRule> listRules(Catalog& catalog) {
  std::vector<BindRule> rules;
  // seq is an AUTOINCREMENT key, so rules are listed in the order they were added.
  Stmt stmt = catalog.prepare("SELECT seq, fs, hl, ll, class, exclude FROM rules ORDER BY seq");
  while (stmt.step()) {
    rules.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.text(4),
                     stmt.integer(5) != 0});
  }
  return rules;
}

void clearRules(Catalog& catalog) {
  catalog.exec("DELETE FROM rules");
}

void setServerFact(Catalog& catalog, const std::string& key, const std::string& value) {
  for (const FactName& fact : kFacts) {
    // Matching is exact and case-sensitive against the short names, and the value is stored
    // unchecked.
    if (key == fact.shortName) return catalog.setSetting(fact.key, value);
  }
  throw AdminError("unknown server fact " + key);
}

std::vector<std::pair<std::string, std::string>> serverFacts(Catalog& catalog) {
  std::vector<std::pair<std::string, std::string>> facts;
  for (const FactName& fact : kFacts) facts.emplace_back(fact.shortName, catalog.setting(fact.key));
  // The default class is reported after the seven facts, under "defaultclass". setServerFact
  // cannot set it; setDefaultClass does.
  facts.emplace_back("defaultclass", catalog.setting("default_class"));
  return facts;
}

void addFaultRule(const Store& store, const std::string& rule) {
  std::string error;
  // The rule is parsed only to validate it; the file keeps the text exactly as given.
  if (!parseFaultRule(rule, &error)) throw AdminError("bad fault rule: " + error);
  std::string text = readAll(store.faultFile());
  // A last line without a newline gets one, so the new rule starts its own line: "a" becomes
  // "a\nrule\n". An empty or unreadable file becomes just the new rule.
  if (!text.empty() && text.back() != '\n') text += '\n';
  writeAtomically(store.faultFile(), text + rule + "\n");
}

std::vector<std::string> listFaultRules(const Store& store) {
  std::vector<std::string> rules;
  // Rules come back re-parsed and formatted by formatFaultRule, not as the raw lines of the file.
  for (const FaultRule& rule : parseFaultLines(readAll(store.faultFile()), nullptr)) {
    rules.push_back(formatFaultRule(rule));
  }
  return rules;
}

void clearFaultRules(const Store& store) {
  // The file is emptied rather than removed.
  writeAtomically(store.faultFile(), "");
}

void loseObject(Store& store, Catalog& catalog, int64_t id) {
  // Only the version's data file is unlinked and its result ignored. The catalogue row stays, so
  // the version is still listed while its data is gone.
  std::optional<Version> version = versionById(catalog, id);
  if (!version) throw AdminError("no object version " + std::to_string(id));
  ::unlink(store.dataPath(version->id, version->file).c_str());
}

}  // namespace hublor
