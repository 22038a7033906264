#pragma once
// A fixed number of the newest items, oldest first: adding to a full ring
// overwrites its oldest item. No allocation after construction, so keeping an
// hour of polls or ten thousand exchanges costs the same on every add.

#include <cstddef>
#include <utility>
#include <vector>

namespace zorit::ui {

template <class Item>
class Ring {
 public:
  explicit Ring(std::size_t capacity) : items_(capacity) {}

  std::size_t Capacity() const { return items_.size(); }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  bool Full() const { return size_ == items_.size(); }

  // index 0 is the oldest item kept.
  const Item& operator[](std::size_t index) const { return items_[Slot(index)]; }
  const Item& Newest() const { return (*this)[size_ - 1]; }

  // Whether the oldest item was dropped to make room.
  bool Push(Item item) {
    const bool dropped = Full();
    // When full, the slot after the newest is the oldest's.
    items_[Slot(size_)] = std::move(item);
    if (dropped) {
      first_ = (first_ + 1) % items_.size();
    } else {
      ++size_;
    }
    return dropped;
  }

  void Clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::size_t Slot(std::size_t index) const { return (first_ + index) % items_.size(); }

  std::vector<Item> items_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zorit::ui
