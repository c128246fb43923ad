#pragma once
#include <QtGlobal>

#include <gumbo.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace tevrin {

// What the page's own CSS says about the properties that change an
// element's rendered text. Unset leaves the default style sheet's value (or,
// for the inherited ones, the parent's).
// Flex and InlineFlex (grid too) lay their children out as blocks.
// Contents makes no box of its own: only its children's.
enum class CssDisplay : uint8_t {
  Unset,
  None,
  Inline,
  InlineBlock,  // an inline box with lines of its own inside
  Block,
  Table,
  RowGroup,
  Row,
  Cell,
  Flex,
  InlineFlex,
  Contents,
  Inherit  // the parent's display
};
enum class CssVisibility : uint8_t { Unset, Visible, Hidden };
enum class CssTextTransform : uint8_t { Unset, None, Uppercase, Lowercase, Capitalize };
enum class CssWhiteSpace : uint8_t { Unset, Collapse, Preserve, PreserveBreaks };

struct DeclaredStyle {
  CssDisplay display = CssDisplay::Unset;
  bool outOfFlow = false;  // floated or absolutely positioned: laid out as a block
  CssVisibility visibility = CssVisibility::Unset;
  CssTextTransform textTransform = CssTextTransform::Unset;
  CssWhiteSpace whiteSpace = CssWhiteSpace::Unset;
};

// What the page's CSS may cost.
struct StyleBounds {
  qint64 sheetBytes = qint64(1) << 20;      // style element text read, in all
  qint64 attributeBytes = qint64(1) << 16;  // one style attribute
  int rules = 20000;                        // selectors kept, in all
  int compounds = 32;                       // parts of one selector
};

// The cascade of a page's style elements and style attributes: CSS 2.1
// selectors (and the sibling, substring, :not and child-position ones of
// later levels that pages use), specificity, order and !important, for
// display, float, position, visibility, text-transform and white-space.
// Style sheets that are linked are not fetched. Media queries are asked of
// the screen of Chromium's headless window (780 x 435 CSS px, light, no
// pointer), the browser the readings are checked against; a feature not
// known here does not hold. Elements inside template contents are not styled.
class PageStyle {
 public:
  enum class Outcome { Done, OverTime, Stopped };

  // Styles every element under `document`. `quirks`: class and id
  // selectors ignore ASCII case, as in a page without a doctype. Gives up,
  // styling nothing, at `deadline` or as soon as `stop` (when given) is set.
  Outcome compute(const GumboNode* document, bool quirks, std::chrono::steady_clock::time_point deadline,
                  const StyleBounds& bounds = {}, const std::atomic<bool>* stop = nullptr);

  // What the CSS declares for the element; null when nothing.
  const DeclaredStyle* of(const GumboNode* element) const {
    if (declared_.empty()) return nullptr;
    const auto it = declared_.find(element);
    return it == declared_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<const GumboNode*, DeclaredStyle> declared_;
};

// Whether a page may hold CSS at all: a style element or a style attribute
// ("style" after "<", or before "=" in a tag), in any case. A page without
// either skips the cascade.
bool MayHaveStyle(std::string_view utf8);

}  // namespace tevrin
