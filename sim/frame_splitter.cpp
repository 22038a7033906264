#include "sim/frame_splitter.h"

namespace zorit::sim {

void FrameSplitter::Feed(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  EndAtSilence(now);
  lastByte_ = now;
  if (discarding_) {
    return;
  }
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  TakeCompleteFrames();
}

std::vector<Frame> FrameSplitter::TakeFrames(Clock::time_point now) {
  EndAtSilence(now);
  std::vector<Frame> frames;
  frames.swap(ready_);
  return frames;
}

std::optional<FrameSplitter::Clock::time_point> FrameSplitter::SilenceDeadline() const {
  if (pending_.empty() && !discarding_) {
    return std::nullopt;
  }
  return lastByte_ + kInterFrameSilence;
}

void FrameSplitter::Reset() {
  pending_.clear();
  ready_.clear();
  discarding_ = false;
}

void FrameSplitter::EndAtSilence(Clock::time_point now) {
  if (now - lastByte_ < kInterFrameSilence) {
    return;
  }
  discarding_ = false;
  if (pending_.empty()) {
    return;
  }
  // A frame of known length still short when the line fell silent is broken;
  // any other frame ends here and stands if its CRC matches.
  if (IsWholeRequest(pending_) && CrcMatches(pending_)) {
    ready_.push_back(pending_);
  }
  pending_.clear();
}

void FrameSplitter::TakeCompleteFrames() {
  while (!pending_.empty()) {
    const auto expected = ExpectedRequestLength(pending_);
    if (!expected) {
      // Only frames of unknown length can outgrow the longest frame: several
      // frames of known length in one burst are taken one by one below.
      if (pending_.size() > kMaxFrameBytes) {
        Discard();
      }
      return;
    }
    if (*expected > kMaxFrameBytes) {
      Discard();
      return;
    }
    if (pending_.size() < *expected) {
      return;
    }
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(*expected);
    Frame frame(pending_.begin(), end);
    if (!CrcMatches(frame)) {
      Discard();
      return;
    }
    pending_.erase(pending_.begin(), end);
    ready_.push_back(std::move(frame));
  }
}

void FrameSplitter::Discard() {
  pending_.clear();
  discarding_ = true;
}

}  // namespace zorit::sim
