#pragma once
#include <string_view>

#include <pugixml.hpp>

namespace krw {

// The test every reader of server replies and stored files makes before it trusts a document:
// the text parses as XML with one element at its root (comments, processing instructions and
// white space around it aside); an XML value counts when it is an element.
bool isValidXML(std::string_view value);
bool isValidXML(const pugi::xml_node& value);

}  // namespace krw
