#pragma once
#include <string>

#include <pugixml.hpp>

namespace krw {

// Readers over a sub-playlist document, whatever the name of its root element.

// Its version text; "" when it has none.
std::string subPlaylistHash(const pugi::xml_node& root);

// The refresh period in minutes: the document's `ttl`, 5 when it is missing or empty, 2 when the
// document holds no item at all. A `ttl` of less than one whole minute, or one that is no number,
// gives 5 too, so that no sub-playlist is asked for over and over.
double refreshMinutes(const pugi::xml_node& root);

// The period of a refresh timer armed with that many minutes, in seconds: whole minutes only,
// from one minute to a year; anything outside gives the 5-minute default.
double refreshPeriodSeconds(double minutes);

}  // namespace krw
