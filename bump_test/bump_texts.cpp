/*
 * Builds the Russian phrases that tell why a bump test failed or was interrupted. The private
 * helpers fix how a reading, a time and a threshold are written, so the same kind of value looks
 * alike in each message. The phrases carry no closing full stop, because AnalyseBump joins several
 * of them with "; " into one reason.
 */
#include "bump_test/bump_texts.h"

#include "device/text_conversions.h"

namespace zorit::bump_texts {
namespace {

// Readings with two decimals, as the calibration checks show them.
std::string Reading(double value, char decimalSeparator) {
  return Float32Text(static_cast<float>(value), "0.00", decimalSeparator);
}

std::string Seconds(double seconds, char decimalSeparator) {
  return Float32Text(static_cast<float>(seconds), "0.0", decimalSeparator) + " с";
}

std::string Limit(std::chrono::milliseconds limit, char decimalSeparator) {
  // Dividing as a double keeps the fraction, so 2500 ms is written as 2.5 s rather than 2.
  return Seconds(static_cast<double>(limit.count()) / 1000.0, decimalSeparator);
}

// The threshold by the parameter table's caption.
std::string Threshold(bool lower, double threshold, char decimalSeparator) {
  // AnalyseBump passes its falling flag as lower, so the caption names the same threshold that
  // AlarmThresholdFor took from the block.
  return std::string(lower ? "«Ниж. порог 1» " : "«Верхний порог 1» ") +
         Reading(threshold, decimalSeparator);
}

}  // namespace

std::string NoReadings() {
  return "канал не отвечал во время подачи газа: показаний нет";
}

std::string NotReached(double peak, double needed, double gas, double share,
                       std::chrono::milliseconds limit, char decimalSeparator) {
  // The share arrives as a fraction and is shown as a whole percent, 0.8 as 80. Both peak and
  // needed are readings, not distances from the baseline, so they can be compared side by side
  // whichever way the gas lies.
  return "показание не дошло до " +
         Float32Text(static_cast<float>(share * 100.0), "0", decimalSeparator) + " % газа " +
         Reading(gas, decimalSeparator) + " за " + Limit(limit, decimalSeparator) + ": " +
         Reading(peak, decimalSeparator) + " вместо " + Reading(needed, decimalSeparator) +
         " — датчик утомлён или газ не дошёл до него";
}

std::string AlarmNotReached(bool lower, double threshold, std::chrono::milliseconds limit,
                            char decimalSeparator) {
  return "порог тревоги " + Threshold(lower, threshold, decimalSeparator) + " не достигнут за " +
         Limit(limit, decimalSeparator);
}

std::string AlarmLate(bool lower, double threshold, double seconds, std::chrono::milliseconds limit,
                      char decimalSeparator) {
  return "порог тревоги " + Threshold(lower, threshold, decimalSeparator) + " достигнут через " +
         Seconds(seconds, decimalSeparator) + ", позже " + Limit(limit, decimalSeparator);
}

std::string NotRecovered(double baseline, double band, std::chrono::milliseconds limit,
                         char decimalSeparator) {
  // The interval shown is the one Recovery tests the readings against.
  return "показание не вернулось к " + Reading(baseline, decimalSeparator) + " ± " +
         Reading(band, decimalSeparator) + " за " + Limit(limit, decimalSeparator) +
         " после снятия газа";
}

std::string Interrupted(const std::string& why) {
  // The caption becomes a std::string first, since two C strings cannot be joined with +.
  return std::string(kBumpInterrupted) + ": " + why;
}

}  // namespace zorit::bump_texts
