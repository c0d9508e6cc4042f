/*
 * Turns text into XML documents and back for the store's files, giving no document when parsing
 * fails and `kLineEnd` line endings when printing.
 */
#include "store/XmlText.h"

#include "platform/codec/Xml.h"
#include "store/StoreContext.h"

namespace krw {

std::optional<pugi::xml_document> parseXmlElement(std::string_view text) {
  pugi::xml_document doc;
  if (!parseXml(doc, text)) return std::nullopt;
  return doc;
}

std::string xmlFileForm(const pugi::xml_node& node) { return printXmlFile(node, kLineEnd); }

std::string xmlDeclarationLine() { return std::string(R"(<?xml version="1.0" encoding="utf-8"?>)") + kLineEnd; }

}  // namespace krw
