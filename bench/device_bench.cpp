// Times the device layer's share of a poll (decoding one measurement block
// and writing its ten row texts) and of a block write (converting fifteen row
// texts into the image sent). Both run on the window's thread, so each must
// stay far below the 300 ms a transaction waits anyway; the budget here is
// 10 microseconds.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "device/meas_block.h"
#include "device/param_block.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::duration<double, std::micro> kBudget{10.0};
constexpr int kRounds = 200000;

// A measurement block as the device sends it, from the first data byte.
constexpr zorit::MeasImage kMeasImage = {
    0x04, 0x19, 0x3F, 0x9E, 0x03, 0x2C, 0x01, 0x96, 0x99, 0x9A, 0x41, 0xAD, 0x0E, 0x74,
    0x00, 0x00, 0x41, 0x48, 0x01, 0xE0, 0x00, 0x5A, 0x00, 0x55, 0xCC, 0xCD, 0x3D, 0x4C,
};

const std::array<std::string, 15> kParamTexts = {
    "2",    "10",   "50,0", "20,0",  "00,1",  "-01,5", "1",     "1000",
    "12,5", "21,7", "CH4",  "00,50", "32768", "40000", "65535",
};

// Keeps the compiler from dropping the work whose result nobody reads.
volatile std::size_t sink;

template <typename Work>
double MicrosecondsPerRound(Work work) {
  std::size_t total = 0;
  const auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) total += work();
  const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
  sink = total;
  return elapsed.count() / kRounds;
}

bool Report(const char* what, double microseconds) {
  const bool withinBudget = microseconds < kBudget.count();
  std::printf("%-48s %8.3f us  %s\n", what, microseconds, withinBudget ? "ok" : "OVER BUDGET");
  return withinBudget;
}

}  // namespace

int main() {
  const double poll = MicrosecondsPerRound([] {
    const zorit::MeasBlock block = zorit::DecodeMeasBlock(kMeasImage);
    const auto texts = zorit::MeasTexts(kMeasImage, ',');
    return texts[0].size() + texts[9].size() + block.AdcCounts;
  });
  const double write = MicrosecondsPerRound([] {
    const zorit::ParamImage image = zorit::ParamImageFromTexts(kParamTexts, ',');
    return std::size_t{image[5]} + image[51];
  });
  const bool pollOk = Report("decode + format one measurement block", poll);
  const bool writeOk = Report("parse + encode one parameter block", write);
  return pollOk && writeOk ? 0 : 1;
}
