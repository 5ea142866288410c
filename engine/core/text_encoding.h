#pragma once
// Text the program keeps as bytes (cue names and notes from WAVE files, names in the
// expression library) shown as UTF-8. Files written by programs of a single-byte character
// set hold bytes that are no UTF-8; those are read as Windows-1252.

#include <cstddef>
#include <string>
#include <string_view>

namespace sonorell {

bool isValidUtf8(std::string_view bytes);
// Valid UTF-8 as it is; otherwise every byte from 0x80 up as its Windows-1252 character
// (U+FFFD for the five bytes that code page leaves undefined).
std::string bytesToUtf8(std::string_view bytes);
// The number of characters of UTF-8 text (bytes that do not continue a character).
std::size_t utf8Length(std::string_view text);
// The first `count` characters of UTF-8 text.
std::string_view utf8Prefix(std::string_view text, std::size_t count);
// The length of the UTF-8 sequence that starts at byte `i`, 0 when it is not a valid one.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i);

}  // namespace sonorell
