#pragma once
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace krw {

// Outcome of reading XML text; error is a short description with the offset.
struct XmlParse {
  bool ok = false;
  std::string error;
  explicit operator bool() const { return ok; }
};

// Parses text as UTF-8 into doc (cleared first). Succeeds only for a well-formed document with
// exactly one root element and no text beside it; comments, processing instructions and a
// declaration are read but not kept. Documents nested deeper than kXmlMaxDepth are refused:
// printing them indented would cost memory quadratic in the depth. Never throws.
inline constexpr int kXmlMaxDepth = 256;
XmlParse parseXml(pugi::xml_document& doc, std::string_view text);

// The test every reader applies before trusting a document: parses, with an element root.
bool isXmlDocument(std::string_view text);

// The written form of the state files: `<?xml version="1.0" encoding="utf-8"?>`, a line break,
// then printXml of the document.
std::string printXmlFile(const pugi::xml_node& doc, std::string_view lineEnding = "\n");

// A document or element printed with two spaces per level, an element holding only text on one
// line, no declaration and no line break after the last line; every "\n" of the result, those in
// text content included, becomes lineEnding.
std::string printXml(const pugi::xml_node& node, std::string_view lineEnding = "\n");

// Text of the first child element of that name; "" when there is none.
std::string childText(const pugi::xml_node& parent, const char* name);

}  // namespace krw
