#pragma once
// What the steps of one guided calibration share: the technician's entries
// from the first page, the channel's block as last read, whether this
// channel's zero was taken in this guide, and the steps recorded so far.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/param_block.h"
#include "device/steadiness.h"
#include "records/calibration_record.h"
#include "records/record_store.h"
#include "session/calibrations.h"

namespace zorit::ui {

// A cylinder of zero or span gas: a lot unless the technician stated it
// has none, and an expiry date (required for span gas).
struct Cylinder {
  double concentration = 0.0;  // 0 for zero gas
  std::string lot;
  bool lotNone = false;
  std::string expires;  // "YYYY-MM-DD"; empty when not given
};

struct GuideSetup {
  int channel = 1;
  std::string tag;
  std::string technician;  // optional
  int intervalMonths = kDefaultIntervalMonths;
  Cylinder zero;
  Cylinder span;
  bool withSpan2 = false;
  Cylinder span2;
  double tolerancePercent = 10.0;
  SteadinessRule rule;
};

struct GuideState {
  GuideSetup setup;
  // Names the steps of this guide together in their records and certificate.
  std::string session;
  // Whether any step's command went out in this guide: going back to change
  // the entries is possible only until then.
  bool commandSent = false;
  // The channel's block as the device last gave it: read on the first page
  // and after each calibration.
  ParamImage block{};
  bool zeroDone = false;
  // Every step written to the store, in order, each as last written.
  std::vector<CalibrationRecord> records;
  // Writes a step's row to the store before its command goes, giving the
  // record its id; throws when it cannot: the command must not go then.
  std::function<void(CalibrationRecord&)> begin;
  // Completes a step's row with what the step came to (again, when more
  // becomes known); throws when it cannot.
  std::function<void(CalibrationRecord&)> save;
  // Takes back the row of a command that was dropped before it went.
  std::function<void(const CalibrationRecord&)> withdraw;
  // A calibration or its undoing changed a point of the channel's block:
  // the main window's parameter table shows it (nothing: the point is not
  // known any more).
  std::function<void(const Calibration&, const std::optional<ParamImage>&)> pointChanged;
  // Earlier sensitivities of a kind for this tag and channel, from the store.
  std::function<EarlierSensitivities(const std::string& kind)> earlier;
};

}  // namespace zorit::ui
