#pragma once
// Decoding and encoding a block record through its field table. Each record
// member is bound to its table row by name; the compiler checks that the
// bindings follow the table row for row, in name and in kind, so the
// registers stay written down in the table alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "device/block_fields.h"
#include "device/register_image.h"

namespace zorit::codec {

// The alternatives stand in the order of FieldKind.
template <class Block>
using MemberOf = std::variant<std::uint16_t Block::*, float Block::*, std::string Block::*>;

template <class Block>
struct MemberBinding {
  std::string_view name;
  MemberOf<Block> member;
};

template <class Block, std::size_t N>
consteval bool BindingsFollowRows(const std::array<FieldSpec, N>& rows,
                                  const std::array<MemberBinding<Block>, N>& bindings) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].name != bindings[i].name) return false;
    if (static_cast<std::size_t>(rows[i].kind) != bindings[i].member.index()) return false;
  }
  return true;
}

inline void Load(std::uint16_t& value, ConstRegisterImage image, unsigned r) {
  value = GetInt16Field(image, r);
}
inline void Load(float& value, ConstRegisterImage image, unsigned r) {
  value = GetFloat32Field(image, r);
}
inline void Load(std::string& value, ConstRegisterImage image, unsigned r) {
  value = GetText4Field(image, r);
}

template <class Block, std::size_t N>
Block Decode(ConstRegisterImage image, const std::array<FieldSpec, N>& rows,
             const std::array<MemberBinding<Block>, N>& bindings) {
  Block block{};
  for (std::size_t i = 0; i < N; ++i) {
    std::visit([&](auto member) { Load(block.*member, image, rows[i].reg); }, bindings[i].member);
  }
  return block;
}

// How a block stores its singles: exactly, or refusing what a text could not
// have produced.
using SingleStore = void (*)(RegisterImage image, unsigned r, float value);

template <class Image, class Block, std::size_t N>
Image Encode(const Block& block, const std::array<FieldSpec, N>& rows,
             const std::array<MemberBinding<Block>, N>& bindings, SingleStore putSingle) {
  Image image{};
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned r = rows[i].reg;
    std::visit(
        [&](auto member) {
          const auto& value = block.*member;
          using Value = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, std::uint16_t>) {
            PutInt16Field(image, r, value);
          } else if constexpr (std::is_same_v<Value, float>) {
            putSingle(image, r, value);
          } else {
            PutText4Field(image, r, value);
          }
        },
        bindings[i].member);
  }
  return image;
}

template <std::size_t N>
std::array<std::string, N> RowTexts(ConstRegisterImage image, const std::array<FieldSpec, N>& rows,
                                    char decimalSeparator) {
  std::array<std::string, N> texts;
  for (std::size_t i = 0; i < N; ++i) texts[i] = FieldText(image, rows[i], decimalSeparator);
  return texts;
}

}  // namespace zorit::codec
