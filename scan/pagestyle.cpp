/*
 * Turns a page's own CSS into a declared style per element for display, visibility,
 * text-transform, white-space, and float and position merged into one out-of-flow flag.
 * StyleSheetsOf gathers the text of the style elements that apply. SheetReader splits that text
 * into rules, entering @media blocks whose media list applies. SelectorParser turns each prelude
 * into selectors stored subject first, and ParseDeclarations turns each block into Declarations
 * held in one shared vector. PageStyle::compute files the rules in a RuleIndex, walks the elements
 * in document order, and applies the matching rules and then the style attribute through a
 * Cascade. It stops, with nothing kept, when the stop flag is set or the deadline has passed.
 */
#include "scan/pagestyle.h"

#include "scan/csssyntax.h"
#include "scan/gumbonodes.h"
#include "scan/mediaquery.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tevrin {
namespace {

using namespace css;
using Clock = std::chrono::steady_clock;

// ---- Selectors -----------------------------------------------------------

enum class Combinator : uint8_t { Descendant, Child, Adjacent, Sibling };

// One bracketed attribute test such as [lang|=en i]; the name is lower-cased when parsed while the
// value stays as written, and a trailing s flag leaves ignoreCase false.
struct AttributeTest {
  std::string name;  // lower case
  char op = 0;       // 0: present; '=', '~', '|', '^', '$', '*'
  std::string value;
  bool ignoreCase = false;
};

// parsePseudo tells the four :nth- kinds by the range NthChild..NthLastOfType, so these four must
// stay next to each other and in this order.
enum class Pseudo : uint8_t {
  FirstChild,
  LastChild,
  OnlyChild,
  FirstOfType,
  LastOfType,
  OnlyOfType,
  Link,
  Root,
  Empty,
  Lang,
  NthChild,  // :nth-child(an+b) and its kin, counted from the first or the last
  NthLastChild,
  NthOfType,
  NthLastOfType,
  Never,  // states a page read once is never in: :hover, :visited, :focus...
};

// argument is trimmed and lower-cased when parsed; a and b are only filled by ParseNth for the
// :nth- kinds.
struct PseudoTest {
  Pseudo pseudo;
  std::string argument;  // the language of :lang
  int a = 0;             // an+b of the :nth- ones
  int b = 0;
};

// An integer of at most six digits, with an optional sign.
bool ParseSmallInteger(std::string_view text, int& out) {
  // The six-digit cap keeps out within int range, since the most it can hold is 999999; a lone
  // sign fails because nothing is left after it is removed. Example: "-12" gives 12 and then -12.
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 6) return false;
  out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  if (negative) out = -out;
  return true;
}

// An+B ("odd", "even", "3", "2n+1", "-n+3"...); false when it is none.
bool ParseNth(std::string_view text, int& a, int& b) {
  // Spaces are dropped and letters lowered first, so "2N + 1" is read as "2n+1".
  std::string t;
  for (const char c : text)
    if (!IsCssSpace(c)) t += Lower(c);
  if (t == "odd" || t == "even") {
    a = 2;
    b = t == "odd" ? 1 : 0;
    return true;
  }
  const size_t n = t.find('n');
  // No n means a plain B with A zero: "3" gives a=0, b=3.
  if (n == std::string::npos) {
    a = 0;
    return ParseSmallInteger(t, b);
  }
  const std::string_view head = std::string_view(t).substr(0, n);
  const std::string_view tail = std::string_view(t).substr(n + 1);
  // The coefficient before n: empty or "+" gives 1, "-" gives -1, otherwise an integer; "-n+3"
  // gives a=-1, with the tail "+3" still to read.
  if (head.empty() || head == "+") a = 1;
  else if (head == "-") a = -1;
  else if (!ParseSmallInteger(head, a)) return false;
  b = 0;
  if (tail.empty()) return true;
  // The tail must start with its sign, which ParseSmallInteger keeps: "+1" gives b=1, while "2n1"
  // is rejected.
  return (tail[0] == '+' || tail[0] == '-') && ParseSmallInteger(tail, b);
}

// Whether the 1-based position is an+b for some n >= 0.
bool IsNth(int position, int a, int b) {
  // With a=0 only the position b itself matches.
  if (a == 0) return position == b;
  // Example 2n+1: position 5 gives steps 4, 4%2=0 and 4/2=2, so it holds; -n+3 at position 4 gives
  // steps 1 and 1/-1=-1, so it fails, while position 2 gives -1/-1=1 and holds.
  const int steps = position - b;
  return steps % a == 0 && steps / a >= 0;
}

// One compound selector; an empty list means no test of that kind, and an empty tag with no other
// test can only come from "*".
struct Compound {
  std::string tag;                        // lower case; empty for any
  // Lets matching compare the parser's numbers instead of names; stays GUMBO_TAG_UNKNOWN for names
  // gumbo_tag_enum does not know, which are then compared by name.
  GumboTag knownTag = GUMBO_TAG_UNKNOWN;  // the parser's number for it, when it has one
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  std::vector<AttributeTest> attributes;
  std::vector<PseudoTest> pseudos;
  // The element fails the compound when it matches any one of these.
  std::vector<Compound> negations;             // :not(...)
  // After the compounds are reversed, compound i is related to compound i+1 by this; the leftmost
  // compound's value is never used.
  Combinator toLeft = Combinator::Descendant;  // how the compound written before this one relates to it
};

struct Selector {
  std::vector<Compound> compounds;  // the subject first, then leftwards
  // Example: "#a .b p" gives 0x010101; more than 255 of one kind would carry into the next byte.
  uint32_t specificity = 0;         // ids, then classes and the like, then types: a byte each
};

constexpr uint32_t kIdWeight = 1U << 16;
constexpr uint32_t kClassWeight = 1U << 8;  // a class, an attribute or a pseudo-class
constexpr uint32_t kTypeWeight = 1;

// A cursor at_ over s_: each parse method advances at_ and returns false at the first thing it
// cannot read, which drops the whole rule.
class SelectorParser {
 public:
  SelectorParser(std::string_view text, int maxCompounds) : s_(text), maxCompounds_(maxCompounds) {}

  // The selectors of a rule's prelude; false when any of them is invalid
  // (the whole rule is then dropped, as CSS asks). Selectors of a pseudo-
  // element are valid but style no element: they are left out.
  bool parseList(std::vector<Selector>& out) {
    // Each pass reads one complex selector and then expects the end or a comma, so a trailing
    // comma ("a,") fails on an empty compound.
    for (;;) {
      Selector selector;
      bool pseudoElement = false;
      if (!parseComplex(selector, pseudoElement)) return false;
      // A pseudo-element selector is still read, so that it does not make the rule invalid, but it
      // is not kept.
      if (!pseudoElement) out.push_back(std::move(selector));
      skipSpace();
      if (at_ >= s_.size()) return true;
      if (s_[at_] != ',') return false;
      ++at_;
    }
  }

  // A compound list inside :not(); pseudo-elements are not allowed there.
  bool parseCompoundList(std::vector<Compound>& out, uint32_t& specificity) {
    // Each item of the list must be a single compound: "a b" fails because a comma or the end must
    // follow "a".
    for (;;) {
      skipSpace();
      Compound c;
      bool pseudoElement = false;
      uint32_t weight = 0;
      if (!parseCompound(c, weight, pseudoElement) || pseudoElement) return false;
      // The list counts as its most specific argument, not as the sum of its arguments.
      specificity = std::max(specificity, weight);
      out.push_back(std::move(c));
      skipSpace();
      if (at_ >= s_.size()) return true;
      if (s_[at_] != ',') return false;
      ++at_;
    }
  }

 private:
  void skipSpace() {
    while (at_ < s_.size() && IsCssSpace(s_[at_])) ++at_;
  }

  // Compounds are read left to right, each tagged with the combinator written before it, then
  // reversed so matching can start at the subject.
  bool parseComplex(Selector& selector, bool& pseudoElement) {
    skipSpace();
    std::vector<Compound> leftToRight;
    Combinator combinator = Combinator::Descendant;  // between the last compound and the next
    for (;;) {
      Compound c;
      if (!parseCompound(c, selector.specificity, pseudoElement)) return false;
      c.toLeft = combinator;
      leftToRight.push_back(std::move(c));
      // A selector of more compounds than maxCompounds_ invalidates the whole rule.
      if (int(leftToRight.size()) > maxCompounds_) return false;
      // before tells whether white space followed the compound: without white space or a
      // combinator the next character is one parseCompound already refused, as in "a)", so the
      // selector is invalid.
      const size_t before = at_;
      skipSpace();
      if (at_ >= s_.size() || s_[at_] == ',') break;
      combinator = Combinator::Descendant;
      if (s_[at_] == '>' || s_[at_] == '+' || s_[at_] == '~') {
        combinator = s_[at_] == '>'   ? Combinator::Child
                     : s_[at_] == '+' ? Combinator::Adjacent
                                      : Combinator::Sibling;
        ++at_;
        skipSpace();
      } else if (at_ == before) {
        return false;
      }
      // Reached only when more follows, so "p::before span" is refused.
      if (pseudoElement) return false;  // a pseudo-element ends a selector
    }
    // Stored right to left: each compound says how the next one relates to it.
    selector.compounds.assign(std::make_move_iterator(leftToRight.rbegin()),
                              std::make_move_iterator(leftToRight.rend()));
    return true;
  }

  // Reads an identifier with CSS escapes: a backslash and up to six hex digits give a code point,
  // and one white-space character after them is eaten, so "\31 0" gives "10"; any other escaped
  // character is taken as it stands, so "\." gives ".".
  bool readName(std::string& out) {
    out.clear();
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '\\' && at_ + 1 < s_.size() && s_[at_ + 1] != '\n') {
        ++at_;
        char32_t cp = 0;
        int digits = 0;
        while (digits < 6 && at_ < s_.size() && HexValue(s_[at_]) >= 0) {
          cp = cp * 16 + char32_t(HexValue(s_[at_]));
          ++at_;
          ++digits;
        }
        if (digits > 0) {
          if (at_ < s_.size() && IsCssSpace(s_[at_])) ++at_;
          AppendUtf8(out, cp);
        } else {
          out += s_[at_++];
        }
      } else if (IsNameChar(c)) {
        out += c;
        ++at_;
      } else {
        break;
      }
    }
    // An empty name is a failure, so "#" or "." with nothing after them drop the rule.
    return !out.empty();
  }

  // A quoted value runs to the matching quote, with a backslash making the next character literal
  // and hex escapes not decoded; an unterminated quote fails.
  bool readValue(std::string& out) {
    if (at_ < s_.size() && (s_[at_] == '"' || s_[at_] == '\'')) {
      const char quote = s_[at_++];
      out.clear();
      while (at_ < s_.size() && s_[at_] != quote) {
        if (s_[at_] == '\\' && at_ + 1 < s_.size()) ++at_;
        out += s_[at_++];
      }
      if (at_ >= s_.size()) return false;
      ++at_;
      return true;
    }
    return readName(out);
  }

  // Reads "[name]" or "[name op value flag]"; any other operator character, or a missing ']',
  // fails.
  bool parseAttribute(Compound& c) {
    ++at_;  // [
    skipSpace();
    AttributeTest test;
    if (!readName(test.name)) return false;
    test.name = LowerCopy(test.name);
    skipSpace();
    if (at_ >= s_.size()) return false;
    if (s_[at_] != ']') {
      const char op = s_[at_];
      if (op == '=') {
        test.op = '=';
        ++at_;
      } else if (std::strchr("~|^$*", op) && at_ + 1 < s_.size() && s_[at_ + 1] == '=') {
        test.op = op;
        at_ += 2;
      } else {
        return false;
      }
      skipSpace();
      if (!readValue(test.value)) return false;
      skipSpace();
      // The flag is read only after white space has ended the value, so "[a=bi]" is the value "bi"
      // with no flag.
      if (at_ < s_.size() && (s_[at_] == 'i' || s_[at_] == 'I' || s_[at_] == 's' || s_[at_] == 'S')) {
        test.ignoreCase = Lower(s_[at_]) == 'i';
        ++at_;
        skipSpace();
      }
    }
    if (at_ >= s_.size() || s_[at_] != ']') return false;
    ++at_;
    c.attributes.push_back(std::move(test));
    return true;
  }

  // Reads the name, and when "(" follows, the argument up to the closing parenthesis
  // FindAtTopLevel returns; pseudo-elements only raise the flag and add no test and no
  // specificity.
  bool parsePseudo(Compound& c, uint32_t& specificity, bool& pseudoElement) {
    ++at_;  // :
    const bool doubleColon = at_ < s_.size() && s_[at_] == ':';
    if (doubleColon) ++at_;
    std::string name;
    if (!readName(name)) return false;
    name = LowerCopy(name);
    std::string argument;
    const bool call = at_ < s_.size() && s_[at_] == '(';
    if (call) {
      const size_t close = FindAtTopLevel(s_, at_ + 1, ')');
      if (close == std::string_view::npos) return false;
      argument = std::string(s_.substr(at_ + 1, close - at_ - 1));
      at_ = close + 1;
    }
    static constexpr std::array<const char*, 4> kLegacyElements = {"before", "after", "first-line",
                                                                   "first-letter"};
    // The four legacy pseudo-elements are accepted with one colon too.
    if (doubleColon || std::find_if(kLegacyElements.begin(), kLegacyElements.end(),
                                    [&](const char* e) { return name == e; }) != kLegacyElements.end()) {
      pseudoElement = true;  // generated content and parts of lines: not the element's own text
      return true;
    }
    struct Known {
      const char* name;
      Pseudo pseudo;
    };
    // The array's size must equal its number of entries; each name is matched exactly after
    // lower-casing.
    static constexpr std::array<Known, 22> kKnown = {{{"first-child", Pseudo::FirstChild},
                                                      {"nth-child", Pseudo::NthChild},
                                                      {"nth-last-child", Pseudo::NthLastChild},
                                                      {"nth-of-type", Pseudo::NthOfType},
                                                      {"nth-last-of-type", Pseudo::NthLastOfType},
                                                      {"last-child", Pseudo::LastChild},
                                                      {"only-child", Pseudo::OnlyChild},
                                                      {"first-of-type", Pseudo::FirstOfType},
                                                      {"last-of-type", Pseudo::LastOfType},
                                                      {"only-of-type", Pseudo::OnlyOfType},
                                                      {"link", Pseudo::Link},
                                                      {"any-link", Pseudo::Link},
                                                      {"root", Pseudo::Root},
                                                      {"empty", Pseudo::Empty},
                                                      {"visited", Pseudo::Never},
                                                      {"hover", Pseudo::Never},
                                                      {"active", Pseudo::Never},
                                                      {"focus", Pseudo::Never},
                                                      {"focus-within", Pseudo::Never},
                                                      {"focus-visible", Pseudo::Never},
                                                      {"target", Pseudo::Never},
                                                      {"lang", Pseudo::Lang}}};
    // :not() is parsed by a second parser over the argument text, and its compounds become
    // negations of this compound.
    if (name == "not" && call) {
      SelectorParser inner(argument, 1);
      uint32_t innerSpecificity = 0;
      if (!inner.parseCompoundList(c.negations, innerSpecificity)) return false;
      specificity += innerSpecificity;
      return true;
    }
    for (const Known& known : kKnown) {
      if (name != known.name) continue;
      const bool nth = known.pseudo >= Pseudo::NthChild && known.pseudo <= Pseudo::NthLastOfType;
      // The :nth- kinds and :lang need parentheses and the others refuse them, so ":first-child()"
      // or a bare ":nth-child" drops the rule.
      if ((nth || known.pseudo == Pseudo::Lang) != call) return false;
      PseudoTest test{known.pseudo, LowerCopy(Trimmed(argument))};
      // ParseNth is given the raw argument, since it drops spaces and lowers the text itself.
      if (nth && !ParseNth(argument, test.a, test.b)) return false;
      c.pseudos.push_back(std::move(test));
      specificity += kClassWeight;
      return true;
    }
    return false;  // a pseudo-class this reader does not know: the rule is dropped
  }

  // An optional type or "*" comes first, then any run of #id, .class, [attribute] and :pseudo;
  // false when nothing at all was read. "*" adds no specificity.
  bool parseCompound(Compound& c, uint32_t& specificity, bool& pseudoElement) {
    bool any = false;
    if (at_ < s_.size() && s_[at_] == '*') {
      ++at_;
      any = true;
    } else if (at_ < s_.size() && IsNameChar(s_[at_])) {
      if (!readName(c.tag)) return false;
      c.tag = LowerCopy(c.tag);
      c.knownTag = gumbo_tag_enum(c.tag.c_str());
      specificity += kTypeWeight;
      any = true;
    }
    // A namespace bar such as "svg|a" drops the rule.
    if (at_ < s_.size() && s_[at_] == '|') return false;  // namespaces: not in HTML pages
    while (at_ < s_.size()) {
      const char ch = s_[at_];
      std::string name;
      if (ch == '#') {
        ++at_;
        if (!readName(name)) return false;
        c.ids.push_back(std::move(name));
        specificity += kIdWeight;
      } else if (ch == '.') {
        ++at_;
        if (!readName(name)) return false;
        c.classes.push_back(std::move(name));
        specificity += kClassWeight;
      } else if (ch == '[') {
        if (!parseAttribute(c)) return false;
        specificity += kClassWeight;
      } else if (ch == ':') {
        // Once a pseudo-element has been read, another colon in the same compound fails.
        if (pseudoElement || !parsePseudo(c, specificity, pseudoElement)) return false;
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  // A view only: the text must outlive the parser; the :not parser views parsePseudo's local
  // argument, which does outlive it.
  std::string_view s_;
  size_t at_ = 0;
  int maxCompounds_;
};

// ---- Declarations --------------------------------------------------------

enum class Property : uint8_t { Display, Visibility, TextTransform, WhiteSpace, Float, Position };
// Must equal the number of Property values, since the Cascade arrays are indexed by them.
constexpr int kProperties = 6;

// The positioning values kept: in flow, or out of it.
constexpr uint8_t kInFlow = 1;
constexpr uint8_t kOutOfFlow = 2;

// value holds one of the enum values that ValueOf returns for the property, or kInFlow or
// kOutOfFlow.
struct Declaration {
  Property property;
  uint8_t value;
  bool important;
};

template <typename T>
struct Keyword {
  const char* word;
  T value;
};

// Exact comparison, so the caller must pass the value already lower-cased and trimmed; the first
// equal word wins.
template <typename T, size_t N>
std::optional<uint8_t> Lookup(const std::array<Keyword<T>, N>& words, std::string_view v) {
  for (const auto& k : words)
    if (v == k.word) return uint8_t(k.value);
  return std::nullopt;
}

// The value a declaration sets, or nothing when it is not one this reader
// knows (the declaration is then ignored, as a browser ignores an invalid one).
// For the inherited properties, inherit and unset leave the parent's value.
std::optional<uint8_t> ValueOf(Property property, std::string_view v) {
  // Each property has its own table; display folds grid into Flex, tables of one kind into fewer
  // kinds, and initial and unset into Inline, while for visibility, text-transform and white-space
  // both inherit and unset give Unset.
  switch (property) {
    case Property::Display: {
      static constexpr std::array<Keyword<CssDisplay>, 25> kWords = {{
          {"none", CssDisplay::None},
          {"inline", CssDisplay::Inline},
          {"inline-block", CssDisplay::InlineBlock},
          {"inline-flex", CssDisplay::InlineFlex},
          {"inline-grid", CssDisplay::InlineFlex},
          {"inline-table", CssDisplay::InlineBlock},
          {"contents", CssDisplay::Contents},
          {"ruby", CssDisplay::Inline},
          {"initial", CssDisplay::Inline},
          {"unset", CssDisplay::Inline},
          {"inherit", CssDisplay::Inherit},
          {"block", CssDisplay::Block},
          {"flow-root", CssDisplay::Block},
          {"flex", CssDisplay::Flex},
          {"grid", CssDisplay::Flex},
          {"list-item", CssDisplay::Block},
          {"table-caption", CssDisplay::Block},
          {"table", CssDisplay::Table},
          {"table-row-group", CssDisplay::RowGroup},
          {"table-header-group", CssDisplay::RowGroup},
          {"table-footer-group", CssDisplay::RowGroup},
          {"table-row", CssDisplay::Row},
          {"table-cell", CssDisplay::Cell},
          // Columns hold no text.
          {"table-column", CssDisplay::None},
          {"table-column-group", CssDisplay::None},
      }};
      return Lookup(kWords, v);
    }
    case Property::Visibility: {
      static constexpr std::array<Keyword<CssVisibility>, 6> kWords = {{{"visible", CssVisibility::Visible},
                                                                        {"hidden", CssVisibility::Hidden},
                                                                        {"collapse", CssVisibility::Hidden},
                                                                        {"initial", CssVisibility::Visible},
                                                                        {"inherit", CssVisibility::Unset},
                                                                        {"unset", CssVisibility::Unset}}};
      return Lookup(kWords, v);
    }
    case Property::TextTransform: {
      static constexpr std::array<Keyword<CssTextTransform>, 7> kWords = {
          {{"none", CssTextTransform::None},
           {"uppercase", CssTextTransform::Uppercase},
           {"lowercase", CssTextTransform::Lowercase},
           {"capitalize", CssTextTransform::Capitalize},
           {"initial", CssTextTransform::None},
           {"inherit", CssTextTransform::Unset},
           {"unset", CssTextTransform::Unset}}};
      return Lookup(kWords, v);
    }
    case Property::WhiteSpace: {
      static constexpr std::array<Keyword<CssWhiteSpace>, 9> kWords = {
          {{"normal", CssWhiteSpace::Collapse},
           {"nowrap", CssWhiteSpace::Collapse},
           {"pre", CssWhiteSpace::Preserve},
           {"pre-wrap", CssWhiteSpace::Preserve},
           {"break-spaces", CssWhiteSpace::Preserve},
           {"pre-line", CssWhiteSpace::PreserveBreaks},
           {"initial", CssWhiteSpace::Collapse},
           {"inherit", CssWhiteSpace::Unset},
           {"unset", CssWhiteSpace::Unset}}};
      return Lookup(kWords, v);
    }
    case Property::Float: {
      static constexpr std::array<Keyword<uint8_t>, 8> kWords = {{{"none", kInFlow},
                                                                  {"initial", kInFlow},
                                                                  {"unset", kInFlow},
                                                                  {"inherit", kInFlow},
                                                                  {"left", kOutOfFlow},
                                                                  {"right", kOutOfFlow},
                                                                  {"inline-start", kOutOfFlow},
                                                                  {"inline-end", kOutOfFlow}}};
      return Lookup(kWords, v);
    }
    case Property::Position: {
      static constexpr std::array<Keyword<uint8_t>, 8> kWords = {{{"absolute", kOutOfFlow},
                                                                  {"fixed", kOutOfFlow},
                                                                  {"static", kInFlow},
                                                                  {"relative", kInFlow},
                                                                  {"sticky", kInFlow},
                                                                  {"initial", kInFlow},
                                                                  {"unset", kInFlow},
                                                                  {"inherit", kInFlow}}};
      return Lookup(kWords, v);
    }
  }
  return std::nullopt;
}

// Only these six names are read; the caller lowers the name first.
std::optional<Property> PropertyNamed(std::string_view name) {
  if (name == "display") return Property::Display;
  if (name == "visibility") return Property::Visibility;
  if (name == "text-transform") return Property::TextTransform;
  if (name == "white-space") return Property::WhiteSpace;
  if (name == "float") return Property::Float;
  if (name == "position") return Property::Position;
  return std::nullopt;
}

// Splits on top-level semicolons, and each piece must be "name: value", optionally ending in
// "!important". Example: "Display: NONE !important" gives Display, None, important, while
// "display: block !x" is dropped whole.
void ParseDeclarations(std::string_view block, std::vector<Declaration>& out) {
  size_t at = 0;
  while (at < block.size()) {
    size_t end = FindAtTopLevel(block, at, ';');
    if (end == std::string_view::npos) end = block.size();
    const std::string_view declaration = block.substr(at, end - at);
    // Moving past the end is harmless: the loop then stops.
    at = end + 1;
    const size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    const std::optional<Property> property = PropertyNamed(LowerCopy(Trimmed(declaration.substr(0, colon))));
    if (!property) continue;
    std::string value = LowerCopy(Trimmed(declaration.substr(colon + 1)));
    bool important = false;
    // The last '!' is taken as the priority mark; anything but "important" after it drops the
    // declaration.
    if (const size_t bang = value.rfind('!'); bang != std::string::npos) {
      if (Trimmed(std::string_view(value).substr(bang + 1)) != "important") continue;
      important = true;
      value = std::string(Trimmed(std::string_view(value).substr(0, bang)));
    }
    if (const std::optional<uint8_t> v = ValueOf(*property, value)) out.push_back({*property, *v, important});
  }
}

// ---- Style sheets --------------------------------------------------------

// A selector and its declarations; its place among the page's rules is its
// order in the cascade.
struct Rule {
  // firstDeclaration and declarationCount index the shared declarations vector; the selectors of
  // one comma list share one span.
  Selector selector;
  uint32_t firstDeclaration;
  uint32_t declarationCount;
};

// Appends to the caller's vectors, so bounds_.rules caps the rules of all sheets read through the
// same reader together.
class SheetReader {
 public:
  SheetReader(std::vector<Rule>& rules, std::vector<Declaration>& declarations, const StyleBounds& bounds)
      : rules_(rules), declarations_(declarations), bounds_(bounds) {}

  void read(std::string_view css) { readRules(WithoutComments(css), 0); }

 private:
  // `depth` counts the @media blocks around the rules.
  void readRules(std::string_view s, int depth) {
    size_t at = 0;
    // Once the cap is reached nothing more is read, even at an outer level.
    while (at < s.size() && int(rules_.size()) < bounds_.rules) {
      while (at < s.size() && IsCssSpace(s[at])) ++at;
      // The HTML comment markers CSS allows between rules are skipped as tokens of their own.
      if (s.substr(at, 4) == "<!--") {
        at += 4;
        continue;
      }
      if (s.substr(at, 3) == "-->") {
        at += 3;
        continue;
      }
      if (at >= s.size()) return;
      if (s[at] == '}') {  // a stray closing brace
        ++at;
        continue;
      }
      // The brace is found before the at-rule check so that "@import url(a.css);" is seen to end
      // at its semicolon, which comes before any brace.
      const size_t open = FindAtTopLevel(s, at, '{');
      if (s[at] == '@') {
        const size_t semicolon = FindAtTopLevel(s, at, ';');
        if (semicolon != std::string_view::npos && (open == std::string_view::npos || semicolon < open)) {
          at = semicolon + 1;  // @import, @charset, @namespace
          continue;
        }
      }
      // No brace is left, so nothing after this point can be a rule.
      if (open == std::string_view::npos) return;
      size_t close = FindAtTopLevel(s, open + 1, '}');
      // An unclosed block runs to the end of the sheet, and the loop then stops.
      if (close == std::string_view::npos) close = s.size();  // closed by the sheet's end
      const std::string_view prelude = s.substr(at, open - at);
      const std::string_view block = s.substr(open + 1, close - open - 1);
      at = close + 1;
      if (prelude.front() == '@') {
        size_t nameEnd = 1;
        while (nameEnd < prelude.size() && IsNameChar(prelude[nameEnd])) ++nameEnd;
        // Only @media is entered, and only when its list applies; depth stops nesting after four
        // @media levels, and the contents of any other at-rule, such as @supports or @keyframes,
        // are skipped.
        if (EqualNoCase(prelude.substr(1, nameEnd - 1), "media") && depth < 4 &&
            MediaApplies(prelude.substr(nameEnd)))
          readRules(block, depth + 1);
        continue;  // other at-rules change nothing read here
      }
      readRule(prelude, block);
    }
  }

  // The whole prelude must parse, or nothing of the rule is kept; the declarations are parsed once
  // and shared by every selector of the list.
  void readRule(std::string_view prelude, std::string_view block) {
    std::vector<Selector> selectors;
    SelectorParser parser(Trimmed(prelude), bounds_.compounds);
    if (!parser.parseList(selectors) || selectors.empty()) return;
    const size_t first = declarations_.size();
    ParseDeclarations(block, declarations_);
    const size_t count = declarations_.size() - first;
    // A block with no declaration read here adds no rule.
    if (count == 0) return;
    for (Selector& selector : selectors) {
      if (int(rules_.size()) >= bounds_.rules) break;
      rules_.push_back({std::move(selector), uint32_t(first), uint32_t(count)});
    }
  }

  std::vector<Rule>& rules_;
  std::vector<Declaration>& declarations_;
  const StyleBounds& bounds_;
};

// ---- Matching ------------------------------------------------------------

bool IsElementNode(const GumboNode* n) { return n && n->type == GUMBO_NODE_ELEMENT; }

// Calls `visit` for each word of a space-separated list (a class attribute)
// until it returns true; true when it did.
template <typename Visit>
bool AnyWord(std::string_view list, Visit visit) {
  // Skips the white space between words, so leading, trailing and repeated spaces give no empty
  // word.
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && IsCssSpace(list[at])) ++at;
    size_t end = at;
    while (end < list.size() && !IsCssSpace(list[end])) ++end;
    if (end > at && visit(list.substr(at, end - at))) return true;
    at = end;
  }
  return false;
}

// Whether the space-separated list holds `word`.
bool ListHas(std::string_view list, std::string_view word, bool ignoreCase) {
  return AnyWord(list,
                 [&](std::string_view item) { return ignoreCase ? EqualNoCase(item, word) : item == word; });
}

// Null at the top, where the parent is the document node.
const GumboNode* ParentElement(const GumboNode* e) {
  const GumboNode* p = e->parent;
  return IsElementNode(p) ? p : nullptr;
}

// step -1 walks to earlier siblings and +1 to later ones, skipping text and comment nodes; the
// children of the document node are taken from the document's own list.
const GumboNode* SiblingElement(const GumboNode* e, int step) {
  const GumboNode* p = e->parent;
  if (!p) return nullptr;
  const GumboVector& kids = p->type == GUMBO_NODE_DOCUMENT ? p->v.document.children : p->v.element.children;
  for (long i = long(e->index_within_parent) + step; i >= 0 && i < long(kids.length); i += step) {
    const auto* n = static_cast<const GumboNode*>(kids.data[i]);
    if (IsElementNode(n)) return n;
  }
  return nullptr;
}

// Names are compared without case, so custom elements of the same name count as one type.
bool SameType(const GumboNode* a, const GumboNode* b) {
  return EqualNoCase(TagName(a->v.element), TagName(b->v.element));
}

// With step +1 this tells the last of its type instead.
bool IsFirstOfType(const GumboNode* e, int step) {
  for (const GumboNode* s = SiblingElement(e, step); s; s = SiblingElement(s, step))
    if (SameType(s, e)) return false;
  return true;
}

// A missing attribute fails every test, even the presence test. Example: [lang|=en] holds for "en"
// and "en-GB" but not for "english"; ~, ^, $ and * never hold for an empty value.
bool AttributeMatches(const AttributeTest& test, const char* value) {
  if (!value) return false;
  const std::string_view v(value);
  const std::string_view want(test.value);
  auto eq = [&](std::string_view a, std::string_view b) {
    return test.ignoreCase ? EqualNoCase(a, b) : a == b;
  };
  switch (test.op) {
    case 0: return true;
    case '=': return eq(v, want);
    case '~': return !want.empty() && ListHas(v, want, test.ignoreCase);
    case '|':
      return eq(v, want) ||
             (v.size() > want.size() && v[want.size()] == '-' && eq(v.substr(0, want.size()), want));
    case '^': return !want.empty() && v.size() >= want.size() && eq(v.substr(0, want.size()), want);
    case '$': return !want.empty() && v.size() >= want.size() && eq(v.substr(v.size() - want.size()), want);
    case '*':
      if (want.empty() || v.size() < want.size()) return false;
      for (size_t i = 0; i + want.size() <= v.size(); ++i)
        if (eq(v.substr(i, want.size()), want)) return true;
      return false;
    default: return false;
  }
}

// The positions of a parent's element children among all of them and among
// those of their type, from either end: found once per parent, so that
// :nth-child over thousands of rows stays linear.
struct Position {
  // All four are 1-based; for children p, div, p the last p has index 3, fromEnd 1, ofType 2,
  // ofTypeFromEnd 1.
  int index = 0;
  int fromEnd = 0;
  int ofType = 0;
  int ofTypeFromEnd = 0;
};

class Positions {
 public:
  // A parent's children are measured on the first ask and kept for every later ask about a child
  // of the same parent.
  const Position& of(const GumboNode* e) {
    const GumboNode* parent = e->parent;
    auto found = byParent_.find(parent);
    if (found == byParent_.end()) found = byParent_.emplace(parent, measure(parent)).first;
    // e is always one of the parent's element children, so it is in the map measured for that
    // parent.
    return found->second[e];
  }

 private:
  // Two passes over the element children, counting forwards and then backwards, each with a count
  // per lower-cased tag name.
  static std::unordered_map<const GumboNode*, Position> measure(const GumboNode* parent) {
    std::unordered_map<const GumboNode*, Position> out;
    const GumboVector& kids =
        parent->type == GUMBO_NODE_DOCUMENT ? parent->v.document.children : parent->v.element.children;
    std::vector<const GumboNode*> elements;
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* n = static_cast<const GumboNode*>(kids.data[i]);
      if (n->type == GUMBO_NODE_ELEMENT) elements.push_back(n);
    }
    std::unordered_map<std::string, int> seen;
    for (size_t i = 0; i < elements.size(); ++i) {
      Position& p = out[elements[i]];
      p.index = int(i) + 1;
      p.ofType = ++seen[LowerCopy(TagName(elements[i]->v.element))];
    }
    seen.clear();
    for (size_t i = elements.size(); i-- > 0;) {
      Position& p = out[elements[i]];
      p.fromEnd = int(elements.size() - i);
      p.ofTypeFromEnd = ++seen[LowerCopy(TagName(elements[i]->v.element))];
    }
    return out;
  }

  std::unordered_map<const GumboNode*, std::unordered_map<const GumboNode*, Position>> byParent_;
};

// The :nth- kinds read the cached positions; the first, last and only kinds walk the siblings
// directly.
bool PseudoMatches(const PseudoTest& test, const GumboNode* e, Positions& positions) {
  const std::string& argument = test.argument;
  switch (test.pseudo) {
    case Pseudo::NthChild: return IsNth(positions.of(e).index, test.a, test.b);
    case Pseudo::NthLastChild: return IsNth(positions.of(e).fromEnd, test.a, test.b);
    case Pseudo::NthOfType: return IsNth(positions.of(e).ofType, test.a, test.b);
    case Pseudo::NthLastOfType: return IsNth(positions.of(e).ofTypeFromEnd, test.a, test.b);
    case Pseudo::FirstChild: return !SiblingElement(e, -1);
    case Pseudo::LastChild: return !SiblingElement(e, +1);
    case Pseudo::OnlyChild: return !SiblingElement(e, -1) && !SiblingElement(e, +1);
    case Pseudo::FirstOfType: return IsFirstOfType(e, -1);
    case Pseudo::LastOfType: return IsFirstOfType(e, +1);
    case Pseudo::OnlyOfType: return IsFirstOfType(e, -1) && IsFirstOfType(e, +1);
    case Pseudo::Link: {
      const GumboTag tag = e->v.element.tag;
      return (tag == GUMBO_TAG_A || tag == GUMBO_TAG_AREA) && AttributeValue(e->v.element, "href");
    }
    // Only the element whose parent is the document node, the html element, is the root.
    case Pseudo::Root: return e->parent && e->parent->type == GUMBO_NODE_DOCUMENT;
    case Pseudo::Empty: return e->v.element.children.length == 0;  // only comments would do too: rare
    case Pseudo::Lang:
      // The nearest element, from e upwards, with a lang attribute decides: "en-US" holds for
      // :lang(en), but a nearer lang="fr" fails it even when an outer element says "en".
      for (const GumboNode* n = e; n; n = ParentElement(n)) {
        if (const char* lang = AttributeValue(n->v.element, "lang")) {
          const std::string_view v(lang);
          return EqualNoCase(v, argument) || (v.size() > argument.size() && v[argument.size()] == '-' &&
                                              EqualNoCase(v.substr(0, argument.size()), argument));
        }
      }
      return false;
    case Pseudo::Never: return false;
  }
  return false;
}

// In quirks mode ids and classes are compared without case. Positions are cached as the matching
// goes, so one Matcher serves a single document.
class Matcher {
 public:
  explicit Matcher(bool quirks) : quirks_(quirks) {}

  bool matches(const Selector& selector, const GumboNode* e) const {
    return match(selector, 0, e) == Result::Matches;
  }

  bool compoundMatches(const Compound& c, const GumboNode* e) const {
    if (c.knownTag != GUMBO_TAG_UNKNOWN) {
      if (e->v.element.tag != c.knownTag) return false;
    } else if (!c.tag.empty() && !EqualNoCase(TagName(e->v.element), c.tag)) {
      return false;
    }
    if (!c.ids.empty()) {
      const char* id = AttributeValue(e->v.element, "id");
      if (!id) return false;
      // Every id written in the compound must equal the element's one id.
      for (const std::string& want : c.ids)
        if (quirks_ ? !EqualNoCase(id, want) : want != id) return false;
    }
    if (!c.classes.empty()) {
      const char* classes = AttributeValue(e->v.element, "class");
      if (!classes) return false;
      for (const std::string& want : c.classes)
        if (!ListHas(classes, want, quirks_)) return false;
    }
    for (const AttributeTest& test : c.attributes)
      if (!AttributeMatches(test, AttributeValue(e->v.element, test.name.c_str()))) return false;
    for (const PseudoTest& test : c.pseudos)
      if (!PseudoMatches(test, e, positions_)) return false;
    // Negations are matched by the same rules, quirks included.
    for (const Compound& negation : c.negations)
      if (compoundMatches(negation, e)) return false;
    return true;
  }

 private:
  // The outcomes that let a failed match stop early, so that a selector of
  // many descendant steps stays linear in the tree's depth.
  enum class Result { Matches, FailsHere, FailsAllSiblings, FailsCompletely };

  // Matches compound index against e, then moves left through the selector by the combinator, from
  // the subject outwards.
  Result match(const Selector& selector, size_t index, const GumboNode* e) const {
    const Compound& c = selector.compounds[index];
    if (!compoundMatches(c, e)) return Result::FailsHere;
    if (index + 1 == selector.compounds.size()) return Result::Matches;
    switch (c.toLeft) {
      case Combinator::Descendant:
        // Each ancestor is tried in turn; FailsCompletely from one means no higher ancestor can
        // match either, so the climb stops.
        for (const GumboNode* a = ParentElement(e); a; a = ParentElement(a)) {
          const Result r = match(selector, index + 1, a);
          if (r == Result::Matches || r == Result::FailsCompletely) return r;
        }
        return Result::FailsCompletely;
      case Combinator::Child: {
        const GumboNode* parent = ParentElement(e);
        if (!parent) return Result::FailsCompletely;
        const Result r = match(selector, index + 1, parent);
        // A parent that fails its own compound gives FailsAllSiblings: an enclosing sibling search
        // stops, while an enclosing descendant search keeps climbing.
        return r == Result::Matches || r == Result::FailsCompletely ? r : Result::FailsAllSiblings;
      }
      case Combinator::Adjacent: {
        const GumboNode* before = SiblingElement(e, -1);
        // An element with no earlier sibling element fails, and so would every sibling after it.
        return before ? match(selector, index + 1, before) : Result::FailsAllSiblings;
      }
      case Combinator::Sibling:
        for (const GumboNode* s = SiblingElement(e, -1); s; s = SiblingElement(s, -1)) {
          const Result r = match(selector, index + 1, s);
          // Only FailsHere lets the search go on to an earlier sibling; the other failures hold
          // for every earlier sibling too.
          if (r != Result::FailsHere) return r;
        }
        return Result::FailsAllSiblings;
    }
    return Result::FailsCompletely;
  }

  bool quirks_;
  mutable Positions positions_;  // filled as :nth- selectors ask
};

// Rules by the most telling part of their subject, so that an element is
// tried only against rules that may match it.
class RuleIndex {
 public:
  // Each rule is filed once, under the subject's first id, else its first class, else its tag,
  // else as universal; the bucket only narrows the candidates, and each one is still matched in
  // full.
  RuleIndex(const std::vector<Rule>& rules, bool quirks) : quirks_(quirks) {
    for (const Rule& rule : rules) {
      const Compound& subject = rule.selector.compounds.front();
      if (!subject.ids.empty()) byId_[key(subject.ids.front())].push_back(&rule);
      else if (!subject.classes.empty()) byClass_[key(subject.classes.front())].push_back(&rule);
      else if (subject.knownTag != GUMBO_TAG_UNKNOWN) byKnownTag_[subject.knownTag].push_back(&rule);
      else if (!subject.tag.empty()) byTag_[subject.tag].push_back(&rule);
      else universal_.push_back(&rule);
    }
  }

  void candidates(const GumboNode* e, std::vector<const Rule*>& out) const {
    out.clear();
    out.insert(out.end(), universal_.begin(), universal_.end());
    // An element with a parser number looks only in byKnownTag_, and one without only in byTag_,
    // just as rules were filed.
    if (e->v.element.tag != GUMBO_TAG_UNKNOWN) {
      const std::vector<const Rule*>& known = byKnownTag_[e->v.element.tag];
      out.insert(out.end(), known.begin(), known.end());
    } else if (!byTag_.empty()) {
      add(byTag_, LowerCopy(TagName(e->v.element)), out);
    }
    if (const char* id = AttributeValue(e->v.element, "id"); id && !byId_.empty()) add(byId_, key(id), out);
    if (const char* classes = AttributeValue(e->v.element, "class"); classes && !byClass_.empty()) {
      // Returning false makes AnyWord visit every class of the element.
      AnyWord(classes, [&](std::string_view name) {
        add(byClass_, key(name), out);
        return false;
      });
    }
    // A class named twice must not apply its rules twice: harmless for the
    // cascade, but sorted and made unique all the same.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

 private:
  using Buckets = std::unordered_map<std::string, std::vector<const Rule*>>;

  // The bucket key, in a buffer kept between calls: one is asked for every
  // class of every element.
  const std::string& key(std::string_view s) const {
    scratch_.assign(s);
    if (quirks_)
      for (char& c : scratch_) c = Lower(c);
    return scratch_;
  }

  static void add(const Buckets& buckets, const std::string& k, std::vector<const Rule*>& out) {
    const auto it = buckets.find(k);
    if (it != buckets.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }

  bool quirks_;
  mutable std::string scratch_;
  Buckets byId_, byClass_, byTag_;  // byTag_: names the parser has no number for
  // One bucket for each GumboTag value, indexed by the tag number.
  std::vector<std::vector<const Rule*>> byKnownTag_ =
      std::vector<std::vector<const Rule*>>(GUMBO_TAG_LAST + 1);
  std::vector<const Rule*> universal_;
};

// The cascade's order: !important, then the style attribute, then
// specificity, then the later rule.
uint64_t Precedence(bool important, bool inlineStyle, uint32_t specificity, uint32_t order) {
  // Bit 62 is !important, bit 61 the style attribute, bits 32 to 55 the specificity and the low 32
  // bits the rule's order. Example: rule 7 of specificity 0x000101 gives 0x0000010100000007, so
  // any style attribute declaration outranks it unless it is important.
  return (uint64_t(important) << 62) | (uint64_t(inlineStyle) << 61) |
         (uint64_t(specificity & 0xFFFFFF) << 32) | order;
}

struct Cascade {
  std::array<uint64_t, kProperties> precedence{};
  std::array<uint8_t, kProperties> value{};

  // The first declaration always sets the slot; a later one replaces it when its precedence is
  // equal or higher, so within one block or style attribute the later declaration wins.
  void apply(const Declaration& d, uint64_t p) {
    const auto i = size_t(d.property);
    if (value[i] != 0 && p < precedence[i]) return;
    precedence[i] = p;
    // 0 in value means nothing declared, so a declaration whose value is 0 is kept as 0xFF and
    // turned back into 0 by result().
    value[i] = d.value == 0 ? uint8_t(0xFF) : d.value;  // 0xFF: set, to the parent's value
  }

  bool any() const {
    return std::any_of(value.begin(), value.end(), [](uint8_t v) { return v != 0; });
  }

  // Slots with nothing declared, and slots set to the parent's value, both come out as 0.
  DeclaredStyle result() const {
    auto get = [this](Property p) { return value[size_t(p)] == 0xFF ? uint8_t(0) : value[size_t(p)]; };
    DeclaredStyle s;
    s.display = CssDisplay(get(Property::Display));
    s.visibility = CssVisibility(get(Property::Visibility));
    s.textTransform = CssTextTransform(get(Property::TextTransform));
    s.whiteSpace = CssWhiteSpace(get(Property::WhiteSpace));
    // Either property alone is enough to take the element out of flow.
    s.outOfFlow = get(Property::Float) == kOutOfFlow || get(Property::Position) == kOutOfFlow;
    return s;
  }
};

// Calls `visit` for every element under `root` in document order (template
// contents left out) until it returns false; false when it did.
template <typename Visit>
bool ForEachElement(const GumboNode* root, Visit visit) {
  // A stack of nodes and the index of their next child gives a depth-first walk in document order;
  // root itself is not visited.
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const GumboVector* kids = ChildrenOf(node);
    if (!kids || next >= kids->length) {
      stack.pop_back();
      continue;
    }
    const GumboNode* child = ChildAt(kids, next++);
    if (!IsElementNode(child)) continue;
    stack.emplace_back(child, 0);  // invalidates node and next
    // The child is pushed before it is visited, so returning false stops the walk at once.
    if (!visit(child)) return false;
  }
  return true;
}

// Every style element's text in document order, within the bounds; a style
// element of another type or for other media is left out.
std::vector<std::string> StyleSheetsOf(const GumboNode* document, const StyleBounds& bounds) {
  // A missing or empty type counts as text/css. The text is the element's text, white-space and
  // CDATA children joined together. When the running total passes sheetBytes, that sheet and every
  // later one are left out.
  std::vector<std::string> sheets;
  qint64 total = 0;
  ForEachElement(document, [&](const GumboNode* e) {
    if (e->v.element.tag != GUMBO_TAG_STYLE) return true;
    const char* type = AttributeValue(e->v.element, "type");
    const char* media = AttributeValue(e->v.element, "media");
    if ((type && *type && !EqualNoCase(Trimmed(type), "text/css")) || (media && !MediaApplies(media)))
      return true;
    std::string text;
    const GumboVector& parts = e->v.element.children;
    for (unsigned i = 0; i < parts.length; ++i) {
      const GumboNode* part = ChildAt(&parts, i);
      if (part->type == GUMBO_NODE_TEXT || part->type == GUMBO_NODE_WHITESPACE ||
          part->type == GUMBO_NODE_CDATA)
        text += part->v.text.text;
    }
    total += qint64(text.size());
    if (total > bounds.sheetBytes) return false;
    sheets.push_back(std::move(text));
    return true;
  });
  return sheets;
}

}  // namespace

// Looks for "style" in any case, either just after '<' or followed by optional white space and '='
// after a space, a quote or a slash. A false answer means neither form occurs anywhere in the
// bytes.
bool MayHaveStyle(std::string_view utf8) {
  const char* begin = utf8.data();
  const char* end = begin + utf8.size();
  // Starting one byte in keeps p[-1] inside the text, and end - p >= 5 keeps all five letters
  // inside it.
  for (const char* p = begin + 1; end - p >= 5; ++p) {
    if ((*p != 's' && *p != 'S') || qstrnicmp(p + 1, "tyle", 4) != 0) continue;
    if (p[-1] == '<') return true;  // a style element
    // A style attribute: "style" after a space, a quote or a slash, before "=".
    const char* after = p + 5;
    while (after < end && IsCssSpace(*after)) ++after;
    const char before = p[-1];
    if (after < end && *after == '=' &&
        (IsCssSpace(before) || before == '"' || before == '\'' || before == '/'))
      return true;
  }
  return false;
}

// declared_ is cleared first. Rules are read from every sheet, indexed, and matched against each
// element; its style attribute is applied last. The deadline and stop flag are checked every 64
// elements and every 4096 rules tried, and any outcome but Done ends the walk and leaves declared_
// empty.
PageStyle::Outcome PageStyle::compute(const GumboNode* document, bool quirks, Clock::time_point deadline,
                                      const StyleBounds& bounds, const std::atomic<bool>* stop) {
  declared_.clear();
  // Looked at for every element and every few thousand selectors tried.
  unsigned elements = 0;
  unsigned tried = 0;
  auto outcomeSoFar = [&] {
    if (stop && stop->load(std::memory_order_relaxed)) return Outcome::Stopped;
    return Clock::now() > deadline ? Outcome::OverTime : Outcome::Done;
  };
  std::vector<Rule> rules;
  std::vector<Declaration> declarations;
  {
    SheetReader reader(rules, declarations, bounds);
    // Sheets are read in document order through one reader, so a rule's index in rules is its
    // place in the cascade across the whole page.
    for (const std::string& sheet : StyleSheetsOf(document, bounds)) reader.read(sheet);
  }
  const RuleIndex index(rules, quirks);
  const Matcher matcher(quirks);

  std::vector<const Rule*> candidates;
  std::vector<Declaration> inlineDeclarations;
  Outcome outcome = Outcome::Done;
  ForEachElement(document, [&](const GumboNode* e) {
    if ((++elements & 63U) == 0) outcome = outcomeSoFar();
    Cascade cascade;
    if (!rules.empty()) {
      index.candidates(e, candidates);
      for (const Rule* rule : candidates) {
        if ((++tried & 4095U) == 0) outcome = outcomeSoFar();
        if (outcome != Outcome::Done) return false;
        if (!matcher.matches(rule->selector, e)) continue;
        for (uint32_t i = 0; i < rule->declarationCount; ++i) {
          const Declaration& d = declarations[rule->firstDeclaration + i];
          // A later rule, or a rule of a later sheet, wins over an earlier one of equal
          // specificity and importance.
          const auto order = uint32_t(rule - rules.data());
          cascade.apply(d, Precedence(d.important, false, rule->selector.specificity, order));
        }
      }
    }
    if (outcome != Outcome::Done) return false;
    if (const char* style = AttributeValue(e->v.element, "style")) {
      const std::string_view text(style);
      // A style attribute longer than attributeBytes is ignored as a whole.
      if (qint64(text.size()) <= bounds.attributeBytes) {
        inlineDeclarations.clear();
        ParseDeclarations(WithoutComments(text), inlineDeclarations);
        // Style attribute declarations get specificity and order 0; bit 61 alone ranks them above
        // every sheet rule of the same importance.
        for (const Declaration& d : inlineDeclarations) cascade.apply(d, Precedence(d.important, true, 0, 0));
      }
    }
    // Only elements with at least one declared value get an entry.
    if (cascade.any()) declared_.emplace(e, cascade.result());
    return true;
  });
  if (outcome != Outcome::Done) declared_.clear();
  return outcome;
}

}  // namespace tevrin
