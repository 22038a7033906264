#pragma once
// The calibration records as zorit opens them: --records FILE, else
// $ZORIT_RECORDS, else the user's default file.

#include <memory>
#include <string>

#include "records/record_store.h"

namespace zorit::cli {

// Opens the store at file, or at DefaultRecordsPath() when file is empty:
// for writing (created when missing, refused unless it takes a write) or
// for reading (it must exist). Throws CommandFailure(kBadInput) with the
// path and the reason when it cannot be opened: nothing has been sent then.
std::unique_ptr<RecordStore> OpenRecords(const std::string& file, RecordAccess access);

}  // namespace zorit::cli
