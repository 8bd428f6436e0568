#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace pellora::icons {

// Where path data stops being well-formed: the byte offset of the segment that holds the error,
// and what is wrong there.
struct SvgPathError {
  std::size_t offset = 0;
  std::string reason;
};

// Appends SVG path data (the `d` attribute) to the current path of cr, in its user units. The
// commands are M L H V C S A Z, absolute and relative; Q and T are not (the icons use none) and
// count as malformed. Malformed data stops at the segment that holds the error: what came before
// stays appended, as SVG renderers draw it, and false is returned with the error (when error is
// not null). Empty data is well-formed and appends nothing.
bool appendSvgPath(cairo_t* cr, std::string_view data, SvgPathError* error = nullptr);

}  // namespace pellora::icons
