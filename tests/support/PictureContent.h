#pragma once
#include <cstdint>
#include <string>

#include <pugixml.hpp>

namespace krw::test {

void addText(pugi::xml_node parent, const char* name, const std::string& text);

// The root of a main playlist in doc, its hash and item-list digest made from `name` (the digests
// of "NAME" and "NAME items"), and its config element, which the caller fills.
pugi::xml_node addPlaylistConfig(pugi::xml_document& doc, const std::string& name);

// Draws a 320x180 picture of one colour (0xRRGGBBAA) as dir/file and appends its playlist item
// (kind "imagem", shown `seconds` at a time, proof of play `info`) to items; false when the
// picture cannot be written.
bool addPictureItem(pugi::xml_node items, const std::string& dir, const std::string& file, uint32_t rgba,
                    const std::string& folder, int seconds, const std::string& info);

// The device code in a pairing line of the content server: the text between "(device " and ")".
std::string deviceOfPairingLine(const std::string& line);

}  // namespace krw::test
