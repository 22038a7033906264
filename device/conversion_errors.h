#pragma once
// The errors of turning a table text into a register value. Each carries the
// message the technician sees in the error box.

#include <stdexcept>
#include <string_view>

namespace zorit {

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "'<text>' is not a valid integer value"
class IntegerConversionError : public ConversionError {
 public:
  explicit IntegerConversionError(std::string_view text);
};

// "'<text>' is out of range -32768..65535": the text is a number, but not one
// a 16-bit register can hold in either its signed or its unsigned form.
class IntegerRangeError : public ConversionError {
 public:
  explicit IntegerRangeError(std::string_view text);
};

// "'<text>' is not a valid floating point value"
class FloatConversionError : public ConversionError {
 public:
  explicit FloatConversionError(std::string_view text);
};

// "Floating point overflow": beyond the largest finite single.
class FloatOverflowError : public ConversionError {
 public:
  FloatOverflowError();
};

}  // namespace zorit
