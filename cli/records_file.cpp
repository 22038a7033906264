/*
 * Opens the record store for a command and turns a RecordStoreError into a CommandFailure with
 * kBadInput; other exceptions pass through unchanged.
 */
#include "cli/records_file.h"

#include "cli/exit_status.h"

namespace zorit::cli {

std::unique_ptr<RecordStore> OpenRecords(const std::string& file, RecordAccess access) {
  try {
    return std::make_unique<RecordStore>(
        file.empty() ? DefaultRecordsPath() : std::filesystem::path(file), access);
  } catch (const RecordStoreError& e) {
    throw CommandFailure(kBadInput, std::string("calibration records: ") + e.what());
  }
}

}  // namespace zorit::cli
