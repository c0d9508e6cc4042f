/*
 * Reads and prints XML with pugixml under stricter rules than the library's own. Reading goes
 * through three gates in order, namely well-formedness, the shape at the top level and the nesting
 * depth, and a document that fails one is emptied again. Printing collects pugixml's output in a
 * string, drops the final line break and only then puts in the wanted line ending.
 */
#include "platform/codec/Xml.h"

namespace krw {
namespace {

// Fragment parsing keeps text that sits beside the root, so it can be refused below
// instead of being dropped silently.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_fragment;

// Appends pugixml's output to a string it only refers to, so that string must outlive the writer.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

class DepthGuard : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node&) override {
    // A child of the document has depth 0, so with a limit of 256 the depths 0 to 255 pass and 256
    // is refused. Returning false ends the walk there.
    tooDeep = depth() >= kXmlMaxDepth;
    return !tooDeep;
  }
  bool tooDeep = false;
};

// Returns "" for an acceptable document, otherwise the reason. Nodes other than elements and text
// are passed over.
std::string checkShape(const pugi::xml_document& doc) {
  int elements = 0;
  for (const pugi::xml_node& child : doc.children()) {
    if (child.type() == pugi::node_element) {
      ++elements;
    } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      return "text outside the root element";
    }
  }
  if (elements == 0) return "no root element";
  if (elements > 1) return "more than one root element";
  return "";
}

// Works on the finished text, so breaks inside text content change along with those between
// elements.
std::string replaceLineBreaks(std::string text, std::string_view lineEnding) {
  if (lineEnding == "\n") return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += lineEnding;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

XmlParse parseXml(pugi::xml_document& doc, std::string_view text) {
  doc.reset();
  const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
  std::string error;
  if (!result) {
    error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  } else {
    error = checkShape(doc);
  }
  if (error.empty()) {
    DepthGuard guard;
    doc.traverse(guard);
    if (guard.tooDeep) error = "elements nested deeper than " + std::to_string(kXmlMaxDepth) + " levels";
  }
  if (!error.empty()) {
    // A failed parse can leave part of a tree behind; after the reset the caller finds an empty
    // document.
    doc.reset();
    return {false, error};
  }
  return {true, ""};
}

bool isXmlDocument(std::string_view text) {
  pugi::xml_document doc;
  return parseXml(doc, text).ok;
}

std::string printXml(const pugi::xml_node& node, std::string_view lineEnding) {
  std::string out;
  StringWriter writer(out);
  const unsigned flags = pugi::format_indent | pugi::format_no_declaration;
  if (node.type() == pugi::node_document) {
    // A declaration belongs to the file form only; printXmlFile writes its own.
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_declaration) child.print(writer, "  ", flags, pugi::encoding_utf8);
    }
  } else {
    node.print(writer, "  ", flags, pugi::encoding_utf8);
  }
  // pugixml ends a printed node with "\n". It is removed before the replacement, while it is still
  // one character.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return replaceLineBreaks(std::move(out), lineEnding);
}

std::string printXmlFile(const pugi::xml_node& doc, std::string_view lineEnding) {
  std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
  out += lineEnding;
  out += printXml(doc, lineEnding);
  return out;
}

// For a missing child pugixml returns an empty node whose text is "", so no test is needed.
std::string childText(const pugi::xml_node& parent, const char* name) { return parent.child(name).text().get(); }

}  // namespace krw
