#include "scan/mediaquery.h"

#include "scan/csssyntax.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tevrin::css {
namespace {

// The screen media queries are asked about: the viewport of Chromium's
// headless window, the browser the texts are checked against, with a mouse-
// less, light screen of 96 dpi.
constexpr double kViewportWidth = 780;
constexpr double kViewportHeight = 435;
constexpr double kEm = 16;

struct Dimension {
  double number;
  std::string_view unit;  // empty for a plain number
};

// A number and the unit written after it ("50em", "2dppx", "8").
std::optional<Dimension> DimensionOf(std::string_view v) {
  v = Trimmed(v);
  size_t end = 0;
  while (end < v.size() && (std::isdigit(static_cast<unsigned char>(v[end])) || v[end] == '.' ||
                            v[end] == '-' || v[end] == '+'))
    ++end;
  if (end == 0) return std::nullopt;
  double number = 0;
  const char* first = v.data() + (v[0] == '+' ? 1 : 0);  // from_chars takes no plus sign
  if (std::from_chars(first, v.data() + end, number).ptr != v.data() + end) return std::nullopt;
  return Dimension{number, v.substr(end)};
}

// A length in CSS px; nothing for units that need more than the viewport.
std::optional<double> LengthInPx(std::string_view v) {
  const std::optional<Dimension> d = DimensionOf(v);
  if (!d) return std::nullopt;
  const auto [number, unit] = *d;
  if (unit == "px" || (unit.empty() && number == 0)) return number;
  if (unit == "em" || unit == "rem") return number * kEm;
  if (unit == "vw") return number * kViewportWidth / 100;
  if (unit == "vh") return number * kViewportHeight / 100;
  return std::nullopt;
}

bool Compare(double a, std::string_view op, double b) {
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  if (op == ">=") return a >= b;
  if (op == "=") return a == b;
  return false;
}

std::optional<double> ViewportSize(std::string_view name) {
  if (name == "width" || name == "device-width") return kViewportWidth;
  if (name == "height" || name == "device-height") return kViewportHeight;
  return std::nullopt;
}

// A side of a range: the viewport's width or height, or a length.
std::optional<double> RangeOperand(std::string_view part) {
  const std::optional<double> size = ViewportSize(part);
  return size ? size : LengthInPx(part);
}

// Dots per CSS px ("2dppx", "2x", "192dpi", "75.6dpcm").
std::optional<double> ResolutionOf(std::string_view v) {
  const std::optional<Dimension> d = DimensionOf(v);
  if (!d) return std::nullopt;
  if (d->unit == "dppx" || d->unit == "x") return d->number;
  if (d->unit == "dpi") return d->number / 96;
  if (d->unit == "dpcm") return d->number * 2.54 / 96;
  return std::nullopt;
}

// A plain number ("8" in "color: 8").
std::optional<double> PlainNumberOf(std::string_view v) {
  const std::optional<Dimension> d = DimensionOf(v);
  return d && d->unit.empty() ? std::optional<double>(d->number) : std::nullopt;
}

// One parenthesised feature, without its parentheses.
bool FeatureHolds(std::string_view feature) {
  feature = Trimmed(feature);
  // The range form: "width >= 700px", "400px < width < 800px".
  const size_t op = feature.find_first_of("<>=");
  if (op != std::string_view::npos && feature.find(':') == std::string_view::npos) {
    std::vector<std::string_view> parts;
    std::vector<std::string_view> ops;
    size_t at = 0;
    while (at < feature.size()) {
      const size_t next = feature.find_first_of("<>=", at);
      parts.push_back(
          Trimmed(feature.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at)));
      if (next == std::string_view::npos) break;
      size_t opEnd = next + 1;
      if (opEnd < feature.size() && feature[opEnd] == '=') ++opEnd;
      ops.push_back(feature.substr(next, opEnd - next));
      at = opEnd;
    }
    if (parts.size() != ops.size() + 1 || parts.size() < 2) return false;
    for (size_t i = 0; i < ops.size(); ++i) {
      const std::optional<double> left = RangeOperand(parts[i]);
      const std::optional<double> right = RangeOperand(parts[i + 1]);
      if (!left || !right || !Compare(*left, ops[i], *right)) return false;
    }
    return true;
  }
  const size_t colon = feature.find(':');
  const std::string_view name = Trimmed(feature.substr(0, colon));
  const std::string_view value =
      colon == std::string_view::npos ? std::string_view() : Trimmed(feature.substr(colon + 1));
  for (const char* prefix : {"min-", "max-", ""}) {
    const size_t n = std::strlen(prefix);
    if (name.substr(0, n) != prefix) continue;
    const std::optional<double> size = ViewportSize(name.substr(n));
    if (!size) continue;
    if (value.empty()) return n == 0;
    const std::optional<double> length = LengthInPx(value);
    if (!length) return false;
    return n == 0 ? *size == *length : prefix[1] == 'i' ? *size >= *length : *size <= *length;
  }
  if (name == "orientation") return value == (kViewportWidth >= kViewportHeight ? "landscape" : "portrait");
  if (name == "prefers-color-scheme") return value == "light";
  if (name == "prefers-reduced-motion") return value == "no-preference";
  if (name == "hover" || name == "any-hover" || name == "pointer" || name == "any-pointer")
    return value == "none";
  // A screen of 8 bits a colour and of one dot a CSS px.
  if (name == "color" && value.empty()) return true;
  if (name == "color" || name == "min-color" || name == "max-color") {
    const std::optional<double> bits = PlainNumberOf(value);
    return bits && (name == "color" ? *bits == 8 : name == "min-color" ? *bits <= 8 : *bits >= 8);
  }
  if (name == "resolution" || name == "min-resolution" || name == "max-resolution") {
    // Compared as Chromium does, without the last rounding (37.8dpcm is 1dppx).
    const std::optional<double> dppx = ResolutionOf(value);
    if (!dppx) return false;
    const bool one = std::abs(*dppx - 1) < 1e-3;
    return name == "resolution" ? one : one || (name == "min-resolution" ? *dppx < 1 : *dppx > 1);
  }
  return false;  // a feature this reader does not know is taken not to hold
}

// One query: "[only|not] type [and (feature)]..." or "(feature) and ...".
bool QueryHolds(std::string_view query) {
  std::string_view q = Trimmed(query);
  bool negate = false;
  if (q.substr(0, 4) == "not " || q.substr(0, 4) == "not(") {
    negate = true;
    q = Trimmed(q.substr(3));
  } else if (q.substr(0, 5) == "only ") {
    q = Trimmed(q.substr(5));
  }
  bool holds = true;
  while (!q.empty() && holds) {
    if (q.front() == '(') {
      const size_t close = FindAtTopLevel(q, 1, ')');
      if (close == std::string_view::npos) return false;
      holds = FeatureHolds(q.substr(1, close - 1));
      q = Trimmed(q.substr(close + 1));
    } else {
      size_t end = 0;
      while (end < q.size() && IsNameChar(q[end])) ++end;
      if (end == 0) return false;
      const std::string_view type = q.substr(0, end);
      holds = type == "all" || type == "screen";
      q = Trimmed(q.substr(end));
    }
    if (q.empty()) break;
    if (q.substr(0, 3) != "and") return false;  // "or" and the like: not read
    q = Trimmed(q.substr(3));
  }
  return holds != negate;
}

}  // namespace

bool MediaApplies(std::string_view list) {
  const std::string media = LowerCopy(Trimmed(list));
  if (media.empty()) return true;
  size_t at = 0;
  while (at <= media.size()) {
    size_t comma = FindAtTopLevel(media, at, ',');
    if (comma == std::string::npos) comma = media.size();
    if (QueryHolds(std::string_view(media).substr(at, comma - at))) return true;
    at = comma + 1;
  }
  return false;
}

}  // namespace tevrin::css
