/*
 * Composes the messages of the conversion errors. Those about a particular text quote it in front
 * of a fixed complaint; the overflow message stands alone.
 */
#include "device/conversion_errors.h"

#include <string>

namespace zorit {
namespace {

std::string Quoted(std::string_view text, std::string_view complaint) {
  std::string message;
  // The 3 covers both quotes and the space, so the appends below need no further allocation.
  message.reserve(text.size() + complaint.size() + 3);
  message += '\'';
  message += text;
  message += "' ";
  message += complaint;
  return message;
}

}  // namespace

IntegerConversionError::IntegerConversionError(std::string_view text)
    : ConversionError(Quoted(text, "is not a valid integer value")) {}

IntegerRangeError::IntegerRangeError(std::string_view text)
    : ConversionError(Quoted(text, "is out of range -32768..65535")) {}

FloatConversionError::FloatConversionError(std::string_view text)
    : ConversionError(Quoted(text, "is not a valid floating point value")) {}

FloatOverflowError::FloatOverflowError() : ConversionError("Floating point overflow") {}

}  // namespace zorit
