#pragma once
#include <gumbo.h>

#include <string_view>

// Small readings of the HTML parser's tree, shared by the passes over it.
namespace tevrin {

// An element of the tree; a template is one too.
inline bool IsElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The children of the document or of an element; none for a template, whose
// contents are not part of the rendered tree.
inline const GumboVector* ChildrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
  if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
  return nullptr;
}

inline const GumboNode* ChildAt(const GumboVector* v, unsigned i) {
  return static_cast<const GumboNode*>(v->data[i]);
}

// An attribute's value; null when the element has none of that name.
inline const char* AttributeValue(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? a->value : nullptr;
}

// The element's tag name: lower case for the tags the parser knows, as
// written for the others.
inline std::string_view TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  if (!piece.data || piece.length == 0) return {};
  gumbo_tag_from_original_text(&piece);
  return {piece.data, piece.length};
}

}  // namespace tevrin
