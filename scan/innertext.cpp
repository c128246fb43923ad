#include "scan/innertext.h"

#include "scan/pagestyle.h"
#include "scan/parserinput.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <vector>

namespace tevrin {
namespace {

// How the default style sheet displays an element, reduced to what changes
// the rendered text.
enum class Display {
  None,         // no box: contributes nothing
  Inline,       // text flows through it
  InlineBlock,  // one piece of its line, with lines of its own inside
  Contents,     // no box of its own; its children are laid out in its place
  Block,        // on lines of its own
  OutOfFlow,    // floated or absolutely placed: on lines of its own, not ending the line around it
  Paragraph,    // a block with a blank line before and after
  Table,        // block-level; its rows are separated by line breaks
  RowGroup,
  Row,
  Cell,
  Break,     // br
  Replaced,  // an image, a control or an embedded object: a box without text
};

bool HasAttribute(const GumboElement& e, const char* name) { return AttributeValue(e, name) != nullptr; }

bool AttributeIs(const GumboElement& e, const char* name, const char* value) {
  const char* v = AttributeValue(e, name);
  return v && qstricmp(v, value) == 0;
}

// Whether an element the parser has no tag number for (dialog, svg text) is
// named `name`, as written.
bool UnknownTagNamed(const GumboElement& e, const char* name) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return false;
  const std::string_view tag = TagName(e);
  return tag.size() == qstrlen(name) && qstrnicmp(tag.data(), name, tag.size()) == 0;
}

// Svg's title and desc are never drawn; its text is a block of its own.
// A formula flows with the text around it, each of its parts a block.
Display ForeignDisplayOf(const GumboElement& e) {
  if (e.tag_namespace == GUMBO_NAMESPACE_MATHML)
    return e.tag == GUMBO_TAG_MATH ? Display::Inline : Display::Block;
  if (e.tag_namespace != GUMBO_NAMESPACE_SVG) return Display::Inline;
  if (e.tag == GUMBO_TAG_TITLE || e.tag == GUMBO_TAG_DESC) return Display::None;
  if (UnknownTagNamed(e, "text")) return Display::Block;
  return Display::Inline;
}

bool IsMathToken(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag_namespace != GUMBO_NAMESPACE_MATHML)
    return false;
  const GumboTag tag = node->v.element.tag;
  return tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN || tag == GUMBO_TAG_MS ||
         tag == GUMBO_TAG_MTEXT;
}

// A formula draws text only inside its tokens.
bool DrawsNoText(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_MATHML &&
         !IsMathToken(node);
}

// A variable of one letter is drawn in mathematical italic.
char32_t MathItalic(char32_t c) {
  if (c == U'h') return 0x210E;
  if (c >= U'A' && c <= U'Z') return 0x1D434 + (c - U'A');
  if (c >= U'a' && c <= U'z') return 0x1D44E + (c - U'a');
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return 0x1D6E2 + (c - 0x391);
  if (c >= 0x3B1 && c <= 0x3C9) return 0x1D6FC + (c - 0x3B1);
  return c;
}

// The text of a text node, as a one-letter mi draws it.
QByteArray ItalicVariable(const GumboNode* parent, const char* text) {
  if (parent->type != GUMBO_NODE_ELEMENT || parent->v.element.tag != GUMBO_TAG_MI ||
      parent->v.element.tag_namespace != GUMBO_NAMESPACE_MATHML || parent->v.element.children.length != 1 ||
      gumbo_get_attribute(&parent->v.element.attributes, "mathvariant"))
    return {};
  const QList<uint> letters = QString::fromUtf8(text).trimmed().toUcs4();
  if (letters.size() != 1) return {};
  const char32_t italic = MathItalic(letters.front());
  return italic == letters.front() ? QByteArray() : QString::fromUcs4(&italic, 1).toUtf8();
}

Display DefaultDisplayOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEMPLATE) return Display::None;
  const GumboElement& e = node->v.element;
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return ForeignDisplayOf(e);
  if (HasAttribute(e, "hidden")) return Display::None;
  // A dialog shows only while open.
  if (UnknownTagNamed(e, "dialog")) return HasAttribute(e, "open") ? Display::Block : Display::None;
  switch (e.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    // A browser with scripting on does not render noscript.
    case GUMBO_TAG_NOSCRIPT: return Display::None;
    case GUMBO_TAG_INPUT: return AttributeIs(e, "type", "hidden") ? Display::None : Display::Replaced;
    case GUMBO_TAG_BR: return Display::Break;
    case GUMBO_TAG_P: return Display::Paragraph;
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_CAPTION:
    // A list's options give their text a line each.
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP: return Display::Block;
    case GUMBO_TAG_TABLE: return Display::Table;
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: return Display::RowGroup;
    case GUMBO_TAG_TR: return Display::Row;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: return Display::Cell;
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_METER:
    case GUMBO_TAG_APPLET: return Display::Replaced;
    // A list shows its options, a line each, as one piece of its line.
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_BUTTON: return Display::InlineBlock;
    // What an object shows is its fallback: nothing is loaded here.
    case GUMBO_TAG_OBJECT:
    default: return Display::Inline;
  }
}

bool PreservesWhiteSpace(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT) return false;
  const GumboElement& e = node->v.element;
  if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return false;
  return e.tag == GUMBO_TAG_PRE || e.tag == GUMBO_TAG_LISTING || e.tag == GUMBO_TAG_XMP ||
         e.tag == GUMBO_TAG_PLAINTEXT;
}

bool IsTag(const GumboNode* node, GumboTag tag) {
  return IsElement(node) && node->v.element.tag == tag &&
         node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

Display FromCss(CssDisplay css, Display otherwise) {
  switch (css) {
    case CssDisplay::Unset: return otherwise;
    case CssDisplay::None: return Display::None;
    case CssDisplay::Inline: return Display::Inline;
    case CssDisplay::Block: return Display::Block;
    case CssDisplay::Table: return Display::Table;
    case CssDisplay::RowGroup: return Display::RowGroup;
    case CssDisplay::Row: return Display::Row;
    case CssDisplay::Cell: return Display::Cell;
    case CssDisplay::Flex: return Display::Block;
    case CssDisplay::InlineBlock:
    case CssDisplay::InlineFlex: return Display::InlineBlock;
    case CssDisplay::Contents: return Display::Contents;
    case CssDisplay::Inherit: return otherwise;
  }
  return otherwise;
}

// What the page's CSS declares for the node; null without CSS.
const DeclaredStyle* DeclaredOf(const GumboNode* node, const PageReading& page) {
  return page.style && node->type == GUMBO_NODE_ELEMENT ? page.style->of(node) : nullptr;
}

// Whether the element's parent lays its children out as flex or grid items.
bool IsFlexItem(const GumboNode* node, const PageReading& page) {
  const DeclaredStyle* parent = node->parent ? DeclaredOf(node->parent, page) : nullptr;
  return parent && (parent->display == CssDisplay::Flex || parent->display == CssDisplay::InlineFlex);
}

Display DisplayOf(const GumboNode* node, const PageReading& page);

// The parent's display, for display: inherit. Looked up one level only, so
// that a chain of inherits over a deep page costs nothing more.
Display InheritedDisplay(const GumboNode* node, const PageReading& page, Display otherwise) {
  const GumboNode* parent = node->parent;
  if (!parent || parent->type != GUMBO_NODE_ELEMENT) return otherwise;
  const DeclaredStyle* declared = DeclaredOf(parent, page);
  if (declared && declared->display == CssDisplay::Inherit) return DefaultDisplayOf(parent);
  return DisplayOf(parent, page);
}

// The display with the page's CSS on top of the default style sheet.
Display DisplayOf(const GumboNode* node, const PageReading& page) {
  const Display byDefault = DefaultDisplayOf(node);
  // A browser with scripts hides noscript whatever the page's CSS says.
  if (!page.style || IsTag(node, GUMBO_TAG_NOSCRIPT)) return byDefault;
  const DeclaredStyle* declared = DeclaredOf(node, page);
  // A flex or grid item is laid out as a block.
  if (!declared)
    return (byDefault == Display::Inline || byDefault == Display::InlineBlock) && IsFlexItem(node, page)
               ? Display::Block
               : byDefault;
  if (declared->display == CssDisplay::None) return Display::None;
  // A line break and a box without text stay what they are, unless they
  // would have no box at all.
  if (byDefault == Display::Break || byDefault == Display::Replaced)
    return declared->display == CssDisplay::Contents ? Display::None : byDefault;
  if (declared->display == CssDisplay::Contents) return Display::Contents;
  Display d = declared->display == CssDisplay::Inherit ? InheritedDisplay(node, page, byDefault)
                                                       : FromCss(declared->display, byDefault);
  if ((d == Display::Inline || d == Display::InlineBlock || d == Display::Row || d == Display::Cell) &&
      IsFlexItem(node, page))
    d = Display::Block;
  // A float or an absolutely placed box is laid out as a block.
  if (declared->outOfFlow && d != Display::None && d != Display::Table) d = Display::OutOfFlow;
  // A paragraph keeps its blank lines whatever box it makes.
  if (IsTag(node, GUMBO_TAG_P) && (d == Display::Block || d == Display::Inline || d == Display::InlineBlock))
    d = Display::Paragraph;
  return d;
}

// The inherited properties that change the text.
struct Inherited {
  CssWhiteSpace spaces = CssWhiteSpace::Collapse;
  bool visible = true;
  CssTextTransform transform = CssTextTransform::None;
};

// What an element sets of the inherited properties itself: its own CSS, and
// the default style sheet's white-space of pre and its kin. Unset where it
// sets nothing.
struct OwnValues {
  CssWhiteSpace spaces = CssWhiteSpace::Unset;
  CssVisibility visibility = CssVisibility::Unset;
  CssTextTransform transform = CssTextTransform::Unset;
};

OwnValues OwnValuesOf(const GumboNode* node, const PageReading& page) {
  OwnValues own;
  if (const DeclaredStyle* d = DeclaredOf(node, page)) own = {d->whiteSpace, d->visibility, d->textTransform};
  if (own.spaces == CssWhiteSpace::Unset && PreservesWhiteSpace(node)) own.spaces = CssWhiteSpace::Preserve;
  return own;
}

void Adopt(Inherited& value, const OwnValues& own) {
  if (own.spaces != CssWhiteSpace::Unset) value.spaces = own.spaces;
  if (own.visibility != CssVisibility::Unset) value.visible = own.visibility == CssVisibility::Visible;
  if (own.transform != CssTextTransform::Unset) value.transform = own.transform;
}

// Fills what the nearer element left unset.
void AddFromAbove(OwnValues& nearest, const OwnValues& above) {
  if (nearest.spaces == CssWhiteSpace::Unset) nearest.spaces = above.spaces;
  if (nearest.visibility == CssVisibility::Unset) nearest.visibility = above.visibility;
  if (nearest.transform == CssTextTransform::Unset) nearest.transform = above.transform;
}

Inherited InheritedBy(const GumboNode* node, Inherited parent, const PageReading& page) {
  Adopt(parent, OwnValuesOf(node, page));
  return parent;
}

// A cell's TAB is left out after the last rendered cell of its row.
bool HasLaterCell(const GumboNode* cell, const PageReading& page) {
  const GumboNode* parent = cell->parent;
  if (!parent || parent->type != GUMBO_NODE_ELEMENT) return false;
  const GumboVector& kids = parent->v.element.children;
  for (unsigned i = cell->index_within_parent + 1; i < kids.length; ++i) {
    const GumboNode* n = ChildAt(&kids, i);
    if (IsElement(n) && DisplayOf(n, page) == Display::Cell) return true;
  }
  return false;
}

bool GroupHasRow(const GumboNode* group, const PageReading& page) {
  const GumboVector& kids = group->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const GumboNode* n = ChildAt(&kids, i);
    if (IsElement(n) && DisplayOf(n, page) == Display::Row) return true;
  }
  return false;
}

// A row's line break is left out after the last rendered row of its table,
// looking through the row groups but not into nested tables.
bool HasLaterRow(const GumboNode* row, const PageReading& page) {
  const GumboNode* node = row;
  for (int level = 0; level < 2; ++level) {
    const GumboNode* parent = node->parent;
    if (!parent || parent->type != GUMBO_NODE_ELEMENT) return false;
    const GumboVector& kids = parent->v.element.children;
    for (unsigned i = node->index_within_parent + 1; i < kids.length; ++i) {
      const GumboNode* n = ChildAt(&kids, i);
      if (!IsElement(n)) continue;
      const Display d = DisplayOf(n, page);
      if (d == Display::Row) return true;
      if (d == Display::RowGroup && GroupHasRow(n, page)) return true;
    }
    if (DisplayOf(parent, page) != Display::RowGroup) return false;
    node = parent;
  }
  return false;
}

// Spaces that CSS collapses: a form feed is not one of them, it is drawn.
bool IsCollapsibleSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// White space between the boxes of a table, as the HTML parser counts it.
bool IsWhiteSpaceOnly(const char* text) {
  for (; *text; ++text) {
    const char c = *text;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  }
  return true;
}

constexpr char16_t kZeroWidthSpace = 0x200B;

bool IsWordCharacter(char32_t c) {
  return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing || c == U'\'' ||
         c == U'\u2019';
}

// Collects the rendered text. Line breaks that blocks require are kept as a
// pending count and written only between two pieces of text, so runs of them
// collapse to the largest and those at the start and the end disappear.
// Hidden text (visibility) is laid out all the same: it takes part in the
// collapsing of white space, but neither it nor a space of its own is written.
class TextBuilder {
 public:
  // Where a line stands as far as white space goes.
  struct LineState {
    bool pendingSpace = false;              // a collapsed run of spaces waits for what follows
    bool pendingSpaceVisible = false;       // its first space, the one kept, is visible
    bool pendingSpaceHasBreak = false;      // a source line break is in it
    int pendingBreakNode = 0;               // the text node of that line break
    bool spaceAfterBreakElsewhere = false;  // a space after it in another text node
    bool lineHasContent = false;
    int spacesToWrite = 0;            // kept spaces around hidden text, written before the next visible text
    qsizetype spaceBeforeBoxAt = -1;  // where the space before a box out of the flow goes, once text follows
    char32_t wordBefore = 0;          // the last character laid out on the line, for capitalize
  };

  void text(const char* utf8, const Inherited& style, bool unmask) {
    QString s = QString::fromUtf8(utf8);
    if (unmask) UnmaskControls(s);
    ++node_;
    const QStringView view(s);
    const qsizetype n = view.size();
    const CssWhiteSpace spaces = style.spaces;
    const bool visible = style.visible;
    auto isBreakOrSpace = [spaces](char16_t c) {
      return spaces == CssWhiteSpace::Preserve ? c == u'\n' : IsCollapsibleSpace(c);
    };
    for (qsizetype i = 0; i < n;) {
      const char16_t c = view[i].unicode();
      if (isBreakOrSpace(c)) {
        if (spaces == CssWhiteSpace::Preserve || (spaces == CssWhiteSpace::PreserveBreaks && c == u'\n')) {
          if (visible) forcedBreak();
          else lineBoundary();
        } else if (line_.lineHasContent) {
          if (!line_.pendingSpace) {
            line_.pendingSpace = true;
            line_.pendingSpaceVisible = visible;
          }
          line_.wordBefore = U' ';
          if (c == u'\n') {
            // A line break takes the spaces before it in its own node with it.
            line_.pendingSpaceHasBreak = true;
            line_.pendingBreakNode = node_;
            line_.spaceAfterBreakElsewhere = false;
          } else if (line_.pendingSpaceHasBreak && node_ != line_.pendingBreakNode) {
            line_.spaceAfterBreakElsewhere = true;
          }
        }
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      while (j < n && !isBreakOrSpace(view[j].unicode())) ++j;
      content(c, visible);
      const QStringView run = view.sliced(i, j - i);
      if (visible) {
        append(run, style.transform);
        lastWasZeroWidth_ = run.back().unicode() == kZeroWidthSpace;
      }
      // Hidden text still joins the words around it.
      line_.wordBefore = run.back().unicode();
      if (run.size() > 1 && run.back().isLowSurrogate())
        line_.wordBefore = QChar::surrogateToUcs4(run[run.size() - 2], run.back());
      i = j;
    }
  }

  // A box without text still keeps the space before it.
  void replaced() { content(u'\uFFFC', true); }

  void forcedBreak() { separator(u"\r\n"); }
  void tab() { separator(u"\t"); }

  void lineBoundary() { line_ = {}; }

  void requireBreaks(int count) { pendingBreaks_ = std::max(pendingBreaks_, count); }

  // A float or an absolutely placed box does not end the line it stands in:
  // the space before it stays there, written before the box's own text when
  // visible text follows the box on that line, and the white space after the
  // box collapses into it.
  LineState enterOutOfFlow() {
    LineState outer = line_;
    if (outer.pendingSpace && outer.pendingSpaceVisible && outer.spaceBeforeBoxAt < 0) {
      flushBreaks();
      outer = {};
      outer.spaceBeforeBoxAt = out_.size();
    }
    // The box's text goes on the words before it, as capitalize sees them.
    const char32_t wordBefore = line_.wordBefore;
    line_ = {};
    line_.wordBefore = wordBefore;
    return outer;
  }
  void leaveOutOfFlow(const LineState& outer) { line_ = outer; }

  // An inline block is one piece of the line it stands in, whatever lines it
  // has inside: the space before it is kept, and so is one after it.
  LineState enterInlineBlock() {
    replaced();
    LineState outer = line_;
    line_ = {};
    return outer;
  }
  void leaveInlineBlock(const LineState& outer) {
    line_ = outer;
    line_.wordBefore = U'\uFFFC';
  }

  QString take() { return std::move(out_); }

 private:
  void separator(QStringView s) {
    lineBoundary();
    flushBreaks();
    out_.append(s);
    wrote_ = true;
  }

  // Before a piece of text that starts with `next`. A source line break
  // collapsed next to a zero-width space is dropped, not made a space, with
  // the spaces around it; after the zero-width space, spaces of a later text
  // node still make one (as Chromium does). The spaces before hidden text are
  // written only when visible text follows on the line.
  void content(char16_t next, bool visible) {
    const bool zeroWidthBeside =
        line_.pendingSpaceHasBreak &&
        (next == kZeroWidthSpace || (lastWasZeroWidth_ && !line_.spaceAfterBreakElsewhere));
    if (line_.pendingSpace && line_.pendingSpaceVisible && !zeroWidthBeside) ++line_.spacesToWrite;
    if (visible && line_.spaceBeforeBoxAt >= 0) {
      out_.insert(line_.spaceBeforeBoxAt, u' ');
      line_.spaceBeforeBoxAt = -1;
    }
    if (visible && line_.spacesToWrite > 0) {
      flushBreaks();
      out_.append(QString(line_.spacesToWrite, u' '));
      wrote_ = true;
      line_.spacesToWrite = 0;
    }
    line_.pendingSpace = false;
    line_.pendingSpaceHasBreak = false;
    line_.spaceAfterBreakElsewhere = false;
    line_.lineHasContent = true;
    lastWasZeroWidth_ = false;
  }

  void append(QStringView run, CssTextTransform transform) {
    flushBreaks();
    wrote_ = true;
    switch (transform) {
      case CssTextTransform::Uppercase: out_.append(run.toString().toUpper()); return;
      case CssTextTransform::Lowercase: out_.append(run.toString().toLower()); return;
      case CssTextTransform::Capitalize: capitalize(run); return;
      default: out_.append(run); return;  // a whole run at once
    }
  }

  // The first letter of each word in upper case; a word goes on across
  // elements until a space or a mark that is not part of a word.
  void capitalize(QStringView run) {
    char32_t before = line_.wordBefore;
    for (const char32_t c : run.toUcs4()) {
      const char32_t shown = !IsWordCharacter(before) && QChar::isLetter(c) ? QChar::toTitleCase(c) : c;
      out_.append(QString::fromUcs4(&shown, 1));
      before = c;
    }
  }

  void flushBreaks() {
    if (pendingBreaks_ > 0 && wrote_)
      for (int i = 0; i < pendingBreaks_; ++i) out_.append(u"\r\n");
    pendingBreaks_ = 0;
  }

  QString out_;
  int pendingBreaks_ = 0;
  bool wrote_ = false;
  LineState line_;
  int node_ = 0;                   // text nodes seen, to tell them apart
  bool lastWasZeroWidth_ = false;  // the text written last ends in a zero-width space
};

// Blocks and paragraphs ask for the same line breaks before and after them;
// a hidden one only ends the line. A box out of the flow asks for them too
// but keeps the line around it.
bool BreakAroundBlock(TextBuilder& b, Display d, bool visible) {
  if (d != Display::Block && d != Display::Table && d != Display::Paragraph && d != Display::OutOfFlow)
    return false;
  if (d != Display::OutOfFlow) b.lineBoundary();
  if (visible) b.requireBreaks(d == Display::Paragraph ? 2 : 1);
  return true;
}

// The line around a box out of the flow or an inline block, while the box
// is walked.
TextBuilder::LineState Enter(TextBuilder& b, Display d, bool visible) {
  if (d == Display::InlineBlock) return b.enterInlineBlock();
  const TextBuilder::LineState outer =
      d == Display::OutOfFlow ? b.enterOutOfFlow() : TextBuilder::LineState{};
  if (BreakAroundBlock(b, d, visible)) return outer;
  if (d == Display::Row || d == Display::Cell || d == Display::RowGroup) b.lineBoundary();
  return outer;
}

void Leave(TextBuilder& b, Display d, bool visible, const GumboNode* node, const PageReading& page,
           const TextBuilder::LineState& outer) {
  if (d == Display::InlineBlock) {
    b.leaveInlineBlock(outer);
    return;
  }
  if (BreakAroundBlock(b, d, visible)) {
    if (d == Display::OutOfFlow) b.leaveOutOfFlow(outer);
    return;
  }
  switch (d) {
    case Display::Cell:
      b.lineBoundary();
      if (visible && HasLaterCell(node, page)) b.tab();
      break;
    case Display::Row:
      b.lineBoundary();
      if (visible && HasLaterRow(node, page)) b.forcedBreak();
      break;
    case Display::RowGroup: b.lineBoundary(); break;
    default: break;
  }
}

// Closed details render only their first summary.
const GumboNode* OnlyRenderedChild(const GumboNode* node, Display d) {
  if (d != Display::Block || !IsTag(node, GUMBO_TAG_DETAILS) || HasAttribute(node->v.element, "open"))
    return nullptr;
  const GumboVector& kids = node->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i)
    if (IsTag(ChildAt(&kids, i), GUMBO_TAG_SUMMARY)) return ChildAt(&kids, i);
  return node;  // a marker no child equals: nothing is rendered
}

// Whether the element is rendered and, on the same way up, what it
// inherits: for each property, the nearest element at or above it that sets it.
bool IsRendered(const GumboNode* element, const PageReading& page, Inherited& inherited) {
  const GumboNode* below = nullptr;  // the child of `n` on the way up
  OwnValues nearest;
  for (const GumboNode* n = element; n && n->type != GUMBO_NODE_DOCUMENT; below = n, n = n->parent) {
    if (!IsElement(n)) continue;
    AddFromAbove(nearest, OwnValuesOf(n, page));
    const Display d = DisplayOf(n, page);
    if (d == Display::None || (d == Display::Contents && n == element)) return false;
    if (d == Display::Replaced && n != element) return false;  // fallback content
    if (below) {
      const GumboNode* only = OnlyRenderedChild(n, d);
      if (only && only != below) return false;
    }
  }
  Adopt(inherited, nearest);
  return true;
}

struct Frame {
  const GumboNode* node;
  unsigned next;
  Display display;
  Inherited style;
  const GumboNode* only;
  TextBuilder::LineState outer;  // the line around a box out of the flow or an inline block
};

// The text of every text node under the node, in order, with LF given as
// CR LF (what innerText returns for an element that is not rendered).
QString DescendantText(const GumboNode* node, const PageReading& page) {
  QString out;
  std::vector<std::pair<const GumboNode*, unsigned>> stack;
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    const GumboVector* kids = ChildrenOf(current);
    if (!kids || next >= kids->length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* child = ChildAt(kids, next++);
    switch (child->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        QString s = QString::fromUtf8(child->v.text.text);
        if (page.controlsMasked) UnmaskControls(s);
        for (const QChar c : s) {
          if (c == u'\n') out.append(u'\r');
          out.append(c);
        }
        break;
      }
      case GUMBO_NODE_ELEMENT: stack.emplace_back(child, 0); break;
      default: break;
    }
  }
  return out;
}

}  // namespace

QString InnerText(const GumboNode* element, const PageReading& page) {
  if (!element) return {};
  Inherited inherited;
  if (!IsElement(element) || !IsRendered(element, page, inherited)) return DescendantText(element, page);

  TextBuilder builder;
  std::vector<Frame> stack;
  // The element itself only sets the scene: its children are collected.
  const Display display = DisplayOf(element, page);
  stack.push_back({element, 0, display, inherited, OnlyRenderedChild(element, display), {}});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const GumboVector* kids = ChildrenOf(frame.node);
    if (!kids || frame.next >= kids->length) {
      if (stack.size() > 1) Leave(builder, frame.display, frame.style.visible, frame.node, page, frame.outer);
      stack.pop_back();
      continue;
    }
    const GumboNode* child = ChildAt(kids, frame.next++);
    if (frame.only && child != frame.only) continue;
    switch (child->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        // White space between the boxes of a table is not rendered.
        const Display parent = frame.display;
        const bool tableBox =
            parent == Display::Table || parent == Display::RowGroup || parent == Display::Row;
        if (tableBox && IsWhiteSpaceOnly(child->v.text.text)) break;
        if (DrawsNoText(frame.node)) break;
        const QByteArray italic = ItalicVariable(frame.node, child->v.text.text);
        builder.text(italic.isEmpty() ? child->v.text.text : italic.constData(), frame.style,
                     page.controlsMasked);
        break;
      }
      case GUMBO_NODE_ELEMENT: {
        const Display d = DisplayOf(child, page);
        if (d == Display::None) break;
        const Inherited style = InheritedBy(child, frame.style, page);
        if (d == Display::Break) {
          // A hidden line break writes nothing but still ends the line.
          if (style.visible) builder.forcedBreak();
          else builder.lineBoundary();
          break;
        }
        if (d == Display::Replaced) {
          builder.replaced();
          break;
        }
        const TextBuilder::LineState outer = Enter(builder, d, style.visible);
        stack.push_back({child, 0, d, style, OnlyRenderedChild(child, d), outer});  // invalidates frame
        break;
      }
      default: break;  // comments, and templates whose contents are not rendered
    }
  }
  return builder.take();
}

}  // namespace tevrin
