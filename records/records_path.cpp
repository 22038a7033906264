/*
 * Chooses the path of the records file from environment variables alone, an explicit choice before
 * the platform's data folder, without touching the disk.
 */
#include <cstdlib>

#include "records/record_store.h"

namespace zorit {
namespace {

constexpr const char* kRecordsVariable = "ZORIT_RECORDS";
constexpr const char* kFileName = "calibrations.sqlite";

// An environment variable's value, empty when unset.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // Building a std::string from a null pointer is undefined, hence the check; callers then treat a
  // variable set to nothing like an unset one.
  return value ? value : "";
}

}  // namespace

std::filesystem::path DefaultRecordsPath() {
  if (const std::string chosen = Environment(kRecordsVariable); !chosen.empty()) return chosen;
#ifdef _WIN32
  const std::string localData = Environment("LOCALAPPDATA");
  if (localData.empty()) {
    throw RecordStoreError(
        "no place for the calibration records: LOCALAPPDATA is not set; give "
        "--records FILE or set ZORIT_RECORDS");
  }
  return std::filesystem::path(localData) / "zorit" / kFileName;
#else
  // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
  const std::filesystem::path dataHome = Environment("XDG_DATA_HOME");
  // Unset, the variable gives an empty path, which is not absolute either, so both cases fall
  // through to HOME; /data gives /data/zorit/calibrations.sqlite.
  if (dataHome.is_absolute()) return dataHome / "zorit" / kFileName;
  const std::string home = Environment("HOME");
  if (home.empty()) {
    throw RecordStoreError(
        "no place for the calibration records: HOME is not set; give "
        "--records FILE or set ZORIT_RECORDS");
  }
  return std::filesystem::path(home) / ".local" / "share" / "zorit" / kFileName;
#endif
}

}  // namespace zorit
