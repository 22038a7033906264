#pragma once
// Every text the calibration checks say, in one place, so the panel and
// zorit say the same: the reasons a step fails and the names of the grades.
// Numbers show with the given decimal separator.

#include <string>
#include <string_view>

#include "calibration_checks/calibration_checks.h"

namespace zorit::check_texts {

std::string NotSteady(std::string_view described);  // with DescribeSteadiness's text
std::string ChannelSilent();
std::string SpanBeforeZero();
std::string CylinderMismatch(std::string_view parameterCaption, double cylinder, double parameter,
                             char decimalSeparator);
std::string GasExpired(std::string_view expires);
std::string PointUnchanged(std::string_view pointCaption, int point);
std::string SpanTooClose(std::string_view pointCaption, int point, int zero, int minimum);
std::string PointOnWrongSide(std::string_view pointCaption, int point, int zero);
std::string ZeroTooClose(int zero, int span, int minimum);
std::string ZeroOnWrongSide(int zero, int span);
std::string AsLeftOutside(double asLeft, double gas, double tolerance, char decimalSeparator);
std::string AsLeftNotSteady(std::string_view described);
std::string ReadBackFailed(std::string_view failure);
std::string InterruptedAfterCommand();
std::string SensorWornOut(double vsFirst, char decimalSeparator);
std::string ReadingOffZero(double reading, double far, char decimalSeparator);
std::string ReadingOffGas(double reading, double gas, double share, char decimalSeparator);
std::string Restored();
std::string RestoreFailed(std::string_view failure);
std::string RestoredAndChecked();
std::string RestoreUnchecked(std::string_view failure);
std::string RestoreMismatch();

// "первая калибровка", "Хорошо", "Удовлетворительно", "Заменить датчик".
std::string GradeName(SensitivityGrade grade);

}  // namespace zorit::check_texts
