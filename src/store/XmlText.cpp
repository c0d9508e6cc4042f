#include "store/XmlText.h"

#include <sstream>

#include "store/StoreContext.h"

namespace krw {

std::optional<pugi::xml_document> parseXmlElement(const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration)) return std::nullopt;
  int elements = 0;
  for (const auto& child : doc.children()) elements += child.type() == pugi::node_element ? 1 : 0;
  if (elements != 1) return std::nullopt;  // no element at all, or two side by side
  return doc;
}

std::string printIndented(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string text = out.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string xmlDeclarationLine() { return withPlatformLineEnds("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"); }

std::string withPlatformLineEnds(const std::string& text) {
  const std::string end = kLineEnd;
  if (end == "\n") return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

std::string xmlFileForm(const pugi::xml_node& node) {
  pugi::xml_node element = node;
  if (node.type() == pugi::node_document) {
    element = node.find_child([](const pugi::xml_node& child) { return child.type() == pugi::node_element; });
  }
  return xmlDeclarationLine() + withPlatformLineEnds(printIndented(element));
}

}  // namespace krw
