#pragma once
#include <string>
#include <string_view>

// The pieces of CSS syntax the page's style sheets are read with.
namespace tevrin::css {

char Lower(char c);
std::string LowerCopy(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);
bool IsCssSpace(char c);
bool IsNameChar(char c);
int HexValue(char c);  // -1 for a character that is no hex digit
std::string_view Trimmed(std::string_view s);
void AppendUtf8(std::string& out, char32_t cp);

// The style text without comments; strings are kept as written.
std::string WithoutComments(std::string_view in);

// Where the text at `from` reaches `stop` outside strings, brackets and
// parentheses; npos when it never does.
size_t FindAtTopLevel(std::string_view s, size_t from, char stop);

}  // namespace tevrin::css
