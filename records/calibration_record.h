#pragma once
// One calibration step of one channel as it is kept: who calibrated which
// device with what gas, how the reading stood before and after, what the
// device did with its calibration point, and whether the step passed.
//
// Texts are UTF-8. An optional text left empty was not given; an optional
// number holds nothing when it was not measured (a point that could not be
// read back, an as-left reading never taken after a failed step).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorit {

// A fixed detector is calibrated twice a year unless the plant says otherwise.
inline constexpr int kDefaultIntervalMonths = 6;

struct CalibrationRecord {
  std::int64_t id = 0;  // given by the store; 0 before the record is added

  // ISO 8601 local time with its offset, "2026-12-15T10:04:05+03:00".
  std::string time;
  std::string tag;          // the device's tag as the technician typed it
  int channel = 1;          // 1 or 2
  std::string channelName;  // "Название" as read before the command
  int channelType = 0;      // "Тип канала" as read before the command
  std::string kind;         // "zero", "value" or "value2" (Calibration::name)

  // The gas applied: 0 for zero gas. For a span, the parameter the device
  // calibrates to ("Кал. конц." or "Кал. конц. 2") as read before the
  // command, which the cylinder must match.
  double gasConcentration = 0.0;
  std::optional<double> parameterConcentration;
  std::string gasLot;      // optional
  std::string gasExpires;  // optional, "YYYY-MM-DD"
  std::string technician;  // optional

  // The steadiness rule the reading was judged by before the command, and
  // the drift it showed; overridden when the command went without it.
  double steadinessBand = 0.0;
  std::int64_t steadinessWindowMs = 0;
  double steadinessDrift = 0.0;
  bool steadinessOverridden = false;
  // A span sent with no zero of the channel before it, confirmed as such.
  bool spanWithoutZeroConfirmed = false;

  std::optional<double> asFound;  // the reading the command was sent at
  // The calibration point's ADC counts ("АЦП кал. нуля", "АЦП кал. знач." or
  // "АЦП кал. знач.2") before the command and as read back after it.
  std::optional<int> pointBefore;
  std::optional<int> pointAfter;
  std::optional<double> asLeft;  // the reading once settled again
  double tolerance = 0.0;        // ± around the gas applied, in the reading's units

  bool passed = false;
  std::string reason;  // why it failed (Russian, as the panel shows it); empty when passed
  // False while the step's command may have reached the device and nothing
  // after it is known: the row written ahead of the command, left so when
  // the program ended before the step did (see RecordStore::Begin).
  bool finished = true;
  bool restored = false;  // the block read before the command was written back

  // ADC counts per unit of concentration between the span point and the
  // zero point after the step (spans only), and its ratio to that of the
  // channel's first and previous passed calibration of the same kind.
  std::optional<double> sensitivity;
  std::optional<double> sensitivityVsFirst;
  std::optional<double> sensitivityVsPrevious;
  std::string sensitivityGrade;  // "good", "fair", "replace"; empty without a sensitivity

  // The guide session the step belongs to: the steps of one guide share it
  // and one certificate names them together; empty for a step recorded on
  // its own (zorit calibrate).
  std::string session;
  // Months from this device's last passed calibration to its next one, as
  // the technician set it for the tag when the step was recorded.
  int intervalMonths = kDefaultIntervalMonths;
  // The technician stated that the cylinder carries no lot number.
  bool gasLotNone = false;
  // The command went while the reading did not fit the gas applied (far
  // from zero with zero gas, far from the cylinder with span gas), confirmed.
  bool gasFitOverridden = false;

  std::string program;  // "zorit" or "zorit-panel"
  std::string version;
  std::string note;  // optional

  bool operator==(const CalibrationRecord&) const = default;
};

// A step's kind and a sensor's grade as a technician or an auditor reads
// them: "ноль", "по значению", "по значению 2"; "первая калибровка",
// "Хорошо", "Удовлетворительно", "Заменить датчик". An unknown key shows as
// it is, an empty one as nothing.
std::string KindWords(std::string_view kind);
std::string GradeWords(std::string_view grade);

// What a record's step came to, as every list of records shows it.
inline constexpr const char* kResultPassed = "годен";
inline constexpr const char* kResultFailed = "не годен";
inline constexpr const char* kResultUnknown = "прервано после команды: итог неизвестен";

inline const char* ResultText(const CalibrationRecord& record) {
  if (!record.finished) return kResultUnknown;
  return record.passed ? kResultPassed : kResultFailed;
}

// The sensitivities of a channel's first and newest passed calibrations of
// one kind that carry one; nothing where there is none yet.
struct EarlierSensitivities {
  std::optional<double> first;
  std::optional<double> previous;
};

}  // namespace zorit
