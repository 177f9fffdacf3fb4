// Faults armed on the instance and their firing.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "instance_internal.h"
#include "machine.h"
#include "newfile.h"

namespace sqlengine {

// ---- faults ----

// The marker is made before a fault goes into the table and removed once the table is empty,
// both under the exclusive lock: a process that finds no marker finds no fault armed before its
// look began, as a look under the lock would.
namespace {

bool markerMayBeThere(const std::filesystem::path& marker) {
  std::error_code ec;
  return std::filesystem::exists(marker, ec) || ec;
}

}  // namespace

std::filesystem::path Instance::faultsMarkerIn(const std::filesystem::path& dir) {
  return dir / "faults.armed";
}

bool Instance::faultsMayBeArmed() const {
  return markerMayBeThere(m_faultsMarker);
}

bool Instance::faultsMayBeArmedOn(const std::string& name) {
  return markerMayBeThere(faultsMarkerIn(instanceDir(name)));
}

SqlError Instance::removeMarkerWhenNoFault() {
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN("SELECT EXISTS(SELECT 1 FROM fault)", {}, &rows);
  if (rows.empty() || asInt(rows[0][0]) != 0) return {};
  std::error_code ec;
  std::filesystem::remove(m_faultsMarker, ec);
  return {};
}

SqlError Instance::addFault(Fault& fault) {
  ZK_HOLD(true);
  if (zkroot::replaceFile(m_faultsMarker.string(), "", 0600, false) != zkroot::Replaced::Done) {
    return sqlMessage(kMsgEngineFailure, {"cannot mark faults armed in",
                                          m_faultsMarker.string() + ":", std::strerror(errno)});
  }
  ZK_RUN(
      "INSERT INTO fault(kind, target, hresult, message, text, skip, times) "
      "VALUES(?, ?, ?, ?, ?, ?, ?)",
      {fault.kind, fault.target, std::int64_t{fault.hresult}, std::int64_t{fault.message},
       fault.text, std::int64_t{fault.skip}, std::int64_t{fault.times}});
  fault.id = m_catalog.lastInsertId();
  return {};
}

SqlError Instance::faults(std::vector<Fault>& out) {
  ZK_HOLD(false);
  std::vector<std::vector<SqlValue>> rows;
  ZK_RUN("SELECT id, kind, target, hresult, message, text, skip, times FROM fault ORDER BY id", {},
         &rows);
  out.clear();
  for (const auto& r : rows)
    out.push_back(Fault{asInt(r[0]), asText(r[1]), asText(r[2]),
                        static_cast<std::int32_t>(asInt(r[3])), static_cast<int>(asInt(r[4])),
                        asText(r[5]), static_cast<int>(asInt(r[6])),
                        static_cast<int>(asInt(r[7]))});
  return {};
}

// A call that finds the marker looks here: the table is read again only when the catalogue
// changed, which an armed fault (from any process) or a firing does.
SqlError Instance::armedFaults(std::vector<Fault>& out) {
  ZK_HOLD(false);
  bool unchanged = false;
  if (SqlError e = catalogueUnchanged(m_faultsMarks, unchanged); !e.ok()) return e;
  if (!unchanged) {
    if (SqlError e = faults(m_faults); !e.ok()) {
      m_faultsMarks = {};
      return e;
    }
  }
  out = m_faults;
  return {};
}

SqlError Instance::clearFaults() {
  ZK_HOLD(true);
  ZK_RUN("DELETE FROM fault");
  return removeMarkerWhenNoFault();
}

SqlError Instance::takeFault(const std::string& kind, const std::string& target,
                             std::optional<Fault>& fired) {
  fired.reset();
  // Most calls of most runs find nothing armed: the marker tells without the lock.
  if (!faultsMayBeArmed()) return {};
  std::vector<Fault> armed;
  {
    // Most calls find nothing armed: a shared look first keeps them from queueing.
    if (SqlError e = armedFaults(armed); !e.ok()) return e;
    auto matches = [&](const Fault& f) {
      return f.kind == kind &&
             (f.target.empty() || canonicalName(f.target) == canonicalName(target));
    };
    if (std::none_of(armed.begin(), armed.end(), matches)) return {};
  }
  ZK_HOLD(true);
  if (SqlError e = faults(armed); !e.ok()) return e;
  for (const Fault& f : armed) {
    if (f.kind != kind || !(f.target.empty() || canonicalName(f.target) == canonicalName(target)))
      continue;
    if (f.skip > 0) {
      ZK_RUN("UPDATE fault SET skip = skip - 1 WHERE id = ?", {f.id});
      return {};
    }
    if (f.times == 1) {
      ZK_RUN("DELETE FROM fault WHERE id = ?", {f.id});
      if (SqlError e = removeMarkerWhenNoFault(); !e.ok()) return e;
    } else if (f.times > 1) {
      ZK_RUN("UPDATE fault SET times = times - 1 WHERE id = ?", {f.id});
    }
    fired = f;
    return {};
  }
  return {};
}

}  // namespace sqlengine
