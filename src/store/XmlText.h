#pragma once
#include <optional>
#include <string>

#include <pugixml.hpp>

namespace krw {

// The document when the text parses and its top node is an element.
std::optional<pugi::xml_document> parseXmlElement(const std::string& text);

// The element printed with two-space indentation, an element holding only text on one line,
// without a declaration and without a line break after the last line.
std::string printIndented(const pugi::xml_node& node);

// The stored form of the player's XML state files: the declaration line, the indented print,
// every line break the platform's. UTF-8, no byte-order mark, nothing after the last line.
std::string xmlFileForm(const pugi::xml_node& node);

// The declaration line and the platform line break that open every stored XML file.
std::string xmlDeclarationLine();

// Every "\n" of the text turned into the platform line ending.
std::string withPlatformLineEnds(const std::string& text);

}  // namespace krw
