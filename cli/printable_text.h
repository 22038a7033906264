#pragma once
// Texts from the command line, files and the device echoed in messages: a
// control character in them (an escape sequence, a carriage return) would
// act on the terminal instead of showing, so it is shown escaped.

#include <string>
#include <string_view>

namespace zorit::cli {

// text with every control character escaped: \t, \n, \r and \e by name, the
// rest of C0, DEL and the C1 controls (U+0080 to U+009F) as \xNN or \uNNNN,
// and a byte that is no part of UTF-8 as \xNN. Everything else, Cyrillic
// included, stays as it is; a backslash too.
std::string Printable(std::string_view text);

}  // namespace zorit::cli
