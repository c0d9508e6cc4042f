#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace krw {

// The document when the text is one XML element (isValidXML); nothing otherwise.
std::optional<pugi::xml_document> parseXmlElement(std::string_view text);

// The stored form of the player's XML state files, with the platform's line endings.
std::string xmlFileForm(const pugi::xml_node& node);

// The declaration line and the platform line ending that open every stored XML file.
std::string xmlDeclarationLine();

}  // namespace krw
