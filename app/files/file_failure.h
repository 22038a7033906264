#pragma once
// Why a file could not be read or written, in the panel's words. The common
// causes a technician can mend (no such file, a folder, no permission, a
// full disk) are named in Russian; anything else keeps the system's own
// reason, which a Russian-language system gives in Russian too.

#include <QString>

class QFile;

namespace zorit::ui {

// After file failed to open for reading.
QString ReadFailureReason(const QFile& file);
// After file failed to open for writing, or a write or flush into it failed.
QString WriteFailureReason(const QFile& file);

}  // namespace zorit::ui
