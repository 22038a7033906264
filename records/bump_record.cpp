/*
 * Packs a bump test's curve into bytes, unpacks it again, and words a test's result. Encoder and
 * decoder each carry a running time and a running reading that start at zero, so a curve can be
 * read only from its first byte and in order. A change to one side needs its match in the other,
 * and curves already stored would no longer decode.
 */
#include "records/bump_record.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace zorit {
namespace {

void PutVarint(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
  while (value >= 0x80) {
    // The cast keeps the low seven bits and the flag that says more bytes follow: 300 becomes
    // 0xAC, 0x02.
    bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t Zigzag(std::int64_t value) {
  // The right shift gives all ones for a negative value, which flips the bits: 0, -1, 1, -2 become
  // 0, 1, 2, 3.
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t Unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

class Reader {
 public:
  explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool AtEnd() const { return next_ == bytes_.size(); }
  std::uint64_t Varint() {
    std::uint64_t value = 0;
    // Ten bytes at most, enough for 64 bits; the limit ends a run of bytes that all carry the
    // flag.
    for (int shift = 0; shift < 64; shift += 7) {
      if (next_ == bytes_.size()) throw std::runtime_error("a bump test's curve is cut short");
      const std::uint8_t byte = bytes_[next_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    throw std::runtime_error("a bump test's curve holds a number too long");
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t next_ = 0;
};

}  // namespace

const char* BumpResultText(const BumpRecord& record) {
  if (!record.finished || record.result == kBumpInterruptedKey) return "прервано";
  // Any other result text, even an unknown one, reads as failed.
  return record.result == kBumpPassedKey ? "годен" : "не годен";
}

// A failed poll is a value code of 0; a reading is its difference from the
// last reading, zigzagged, plus 1.
std::vector<std::uint8_t> EncodeBumpCurve(const std::vector<BumpCurvePoint>& curve) {
  std::vector<std::uint8_t> bytes;
  std::int64_t lastMs = 0;
  std::int64_t lastMilli = 0;
  for (const BumpCurvePoint& point : curve) {
    PutVarint(bytes, Zigzag(point.ms - lastMs));
    // Moves on for a failed poll too, while lastMilli stays; the decoder does the same.
    lastMs = point.ms;
    if (!point.value) {
      PutVarint(bytes, 0);
      continue;
    }
    const auto milli = static_cast<std::int64_t>(std::llround(*point.value * 1000.0));
    // The 1 keeps an unchanged reading, whose difference is 0, apart from a failed poll; a rise
    // from 20.0 to 20.5 is stored as 1001.
    PutVarint(bytes, Zigzag(milli - lastMilli) + 1);
    lastMilli = milli;
  }
  return bytes;
}

std::vector<BumpCurvePoint> DecodeBumpCurve(const std::vector<std::uint8_t>& bytes) {
  std::vector<BumpCurvePoint> curve;
  Reader reader(bytes);
  std::int64_t ms = 0;
  std::int64_t milli = 0;
  while (!reader.AtEnd()) {
    ms += Unzigzag(reader.Varint());
    const std::uint64_t code = reader.Varint();
    BumpCurvePoint point{ms, std::nullopt};
    if (code != 0) {
      milli += Unzigzag(code - 1);
      point.value = static_cast<double>(milli) / 1000.0;
    }
    curve.push_back(point);
  }
  return curve;
}

}  // namespace zorit
