/*
 * Builds the Russian phrases that explain a failed or finished calibration step. The functions
 * hold no state and judge nothing: the caller decides that a condition holds, then passes in the
 * values that show it. Concentrations go through one helper that fixes their decimals and
 * separator, while calibration points are whole counts printed directly, so texts with counts
 * alone need no separator. The phrases end without a full stop, which lets a caller append its own
 * words.
 */
#include "calibration_checks/check_texts.h"

#include "device/text_conversions.h"
#include "records/calibration_record.h"

namespace zorit::check_texts {
namespace {

// Concentrations and readings with two decimals, as the trend's drift.
std::string Concentration(double value, char decimalSeparator) {
  // Two values that differ only beyond the second decimal can print alike, so a text may show
  // equal numbers although the check told them apart.
  return Float32Text(static_cast<float>(value), "0.00", decimalSeparator);
}

std::string Quoted(std::string_view caption) {
  // The view is copied into a string first because a literal and a string_view can't be joined
  // with +.
  return "«" + std::string(caption) + "»";
}

}  // namespace

std::string NotSteady(std::string_view described) {
  return "показание не установилось: " + std::string(described);
}

std::string ChannelSilent() {
  return "канал не отвечает: показания нет";
}

std::string SpanBeforeZero() {
  return "калибровка по значению до калибровки нуля этого канала: сначала откалибруйте ноль";
}

std::string CylinderMismatch(std::string_view parameterCaption, double cylinder, double parameter,
                             char decimalSeparator) {
  // The two concentrations come from the caller but the limit comes from the constant, so the text
  // follows a change to it. The "0" mask shows whole percents: a fractional limit would need
  // another mask.
  return "концентрация баллона " + Concentration(cylinder, decimalSeparator) + " не совпадает с " +
         Quoted(parameterCaption) + " " + Concentration(parameter, decimalSeparator) +
         " (допустимо расхождение до " +
         Float32Text(static_cast<float>(kCylinderMismatchPercent), "0", decimalSeparator) + " %)";
}

std::string GasExpired(std::string_view expires) {
  return "срок годности газа истёк " + std::string(expires);
}

std::string PointUnchanged(std::string_view pointCaption, int point) {
  // One number is enough, since the point reads the same before and after the command.
  return "точка калибровки не изменилась: " + Quoted(pointCaption) + " по-прежнему " +
         std::to_string(point) + " — прибор не принял калибровку";
}

std::string SpanTooClose(std::string_view pointCaption, int point, int zero, int minimum) {
  // The minimum is a distance in counts, not a bound on the point itself: point 1150, zero 1100
  // and minimum 200 describe a gap of 50 that had to be at least 200.
  return "недостаточный диапазон: " + Quoted(pointCaption) + " " + std::to_string(point) +
         " отстоит от нуля " + std::to_string(zero) + " меньше чем на " + std::to_string(minimum) +
         " отсчётов — газ не дошёл до датчика или датчик слишком слаб";
}

std::string PointOnWrongSide(std::string_view pointCaption, int point, int zero) {
  // The former side of zero is not passed in, so the caller must have compared the old block with
  // the new one before using "чем прежде".
  return Quoted(pointCaption) + " " + std::to_string(point) + " по другую сторону от нуля " +
         std::to_string(zero) + ", чем прежде — подан не тот газ или датчик неисправен";
}

std::string ZeroTooClose(int zero, int span, int minimum) {
  // Here the zero is the point that moved and the span stayed, so the text blames the zero gas,
  // not a weak sensor.
  return "новый ноль " + std::to_string(zero) + " отстоит от точки по значению " +
         std::to_string(span) + " меньше чем на " + std::to_string(minimum) +
         " отсчётов — ноль взят не на нулевом газе";
}

std::string ZeroOnWrongSide(int zero, int span) {
  return "новый ноль " + std::to_string(zero) + " по другую сторону от точки по значению " +
         std::to_string(span) + ", чем прежде — ноль взят не на нулевом газе";
}

std::string AsLeftOutside(double asLeft, double gas, double tolerance, char decimalSeparator) {
  // The tolerance is absolute, in the gas's own unit: gas 50 and tolerance 2.5 give 50.00 ± 2.50.
  return "показание после калибровки " + Concentration(asLeft, decimalSeparator) + " вне допуска " +
         Concentration(gas, decimalSeparator) + " ± " + Concentration(tolerance, decimalSeparator);
}

std::string AsLeftNotSteady(std::string_view described) {
  return "показание после калибровки не установилось: " + std::string(described);
}

std::string ReadBackFailed(std::string_view failure) {
  return "блок параметров не прочитан после калибровки: " + std::string(failure);
}

std::string InterruptedAfterCommand() {
  return "прервано после команды калибровки, до проверки показания";
}

std::string Restored() {
  return "прежняя калибровка восстановлена";
}

std::string RestoreFailed(std::string_view failure) {
  return "прежнюю калибровку восстановить не удалось: " + std::string(failure);
}

std::string SensorWornOut(double vsFirst, char decimalSeparator) {
  // The argument is a ratio, not a percentage: 0.25 prints as 25. The limit is scaled the same
  // way, so both must stay fractions.
  return "чувствительность датчика " +
         Float32Text(static_cast<float>(vsFirst * 100.0), "0", decimalSeparator) +
         " % от первой калибровки, ниже " +
         Float32Text(static_cast<float>(kReplaceBelow * 100.0), "0", decimalSeparator) +
         " %: датчик нужно заменить";
}

std::string ReadingOffZero(double reading, double far, char decimalSeparator) {
  return "показание " + Concentration(reading, decimalSeparator) +
         " далеко от нуля (допустимо не более " + Concentration(far, decimalSeparator) +
         "): нулевой газ не подан или не доходит до датчика";
}

std::string ReadingOffGas(double reading, double gas, double share, char decimalSeparator) {
  // The share sets the lower bound and is mirrored around the gas for the upper one: gas 50 and
  // share 0.8 allow 40 to 50 * 1.2 = 60.
  return "показание " + Concentration(reading, decimalSeparator) + " далеко от баллона " +
         Concentration(gas, decimalSeparator) + " (допустимо от " +
         Concentration(gas * share, decimalSeparator) + " до " +
         Concentration(gas * (2.0 - share), decimalSeparator) +
         "): поверочный газ не подан или не доходит до датчика";
}

std::string RestoredAndChecked() {
  return "прежняя калибровка восстановлена: блок, прочитанный после записи, совпадает с "
         "записанным";
}

std::string RestoreUnchecked(std::string_view failure) {
  // Kept apart from a mismatch: the write went through, but with no block read back nothing can be
  // said about what the device holds.
  return "прежняя калибровка записана, но не проверена: блок не прочитан (" + std::string(failure) +
         ")";
}

std::string RestoreMismatch() {
  return "прежняя калибровка не восстановлена: блок, прочитанный после записи, отличается от "
         "записанного";
}

// The words the records show, so a grade reads the same everywhere.
std::string GradeName(SensitivityGrade grade) {
  // Going through the key gives the same words as a stored record, which keeps the key and not the
  // enum.
  return GradeWords(GradeKey(grade));
}

}  // namespace zorit::check_texts
