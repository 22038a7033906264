#pragma once
// A parameter block whose texts are exact, shared by the parameter page
// tests: an unchanged write sends back the very bytes read, and the name uses
// letters from the upper half of the code page.

#include <QString>
#include <QStringList>

#include "device/param_block.h"

namespace zorit::test {

inline ParamBlock SampleBlock() {
  ParamBlock block;
  block.ChannelType = 3;
  block.MeasPeriod = 10;
  block.UpperThreshold2 = 50.0F;
  block.UpperThreshold1 = 21.7F;
  block.LowerThreshold1 = 5.5F;
  block.LowerThreshold2 = -1.5F;
  block.ThermoCompType = 2;
  block.HeatingTime = 30000;
  block.CalConc = 2.5F;
  block.CalConc2 = 12.0F;
  block.Name = "Ёжя№";
  block.Rounding = 0.25F;
  block.AdcCalZero = 32768;
  block.AdcCalValue = 1200;
  block.AdcCalValue2 = 65535;
  return block;
}

// The sample's rows 1 to 15 as a read shows them with a comma separator.
inline const QStringList kSampleTexts = {"3",     "10",    "50,0",  "21,7", "05,5",
                                         "-01,5", "2",     "30000", "02,5", "12,0",
                                         "Ёжя№",  "00,25", "32768", "1200", "65535"};

}  // namespace zorit::test
