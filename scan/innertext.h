#pragma once
#include "scan/gumbonodes.h"

#include <QString>

#include <gumbo.h>

namespace tevrin {

// The rendered text of an element, as a browser's innerText gives it, with
// each element displayed as the default style sheet displays it: white space
// collapsed and trimmed at line starts and ends, br and preserved newlines as
// line breaks, block elements on lines of their own (p with a blank line
// around it), the cells of a row separated by a TAB and rows by a line break,
// script, style, template, head, noscript and elements with the hidden
// attribute left out, U+00A0 kept. Line breaks come out as CR LF.
// Works without recursion, so any nesting depth is safe.
//
// With a page's reading, the page's own CSS (display, float, position,
// visibility, text-transform, white-space) is applied on top of the default
// style sheet, and control characters masked for the parser come back.
class PageStyle;
struct PageReading {
  const PageStyle* style = nullptr;
  bool controlsMasked = false;
};
QString InnerText(const GumboNode* element, const PageReading& page = {});

}  // namespace tevrin
