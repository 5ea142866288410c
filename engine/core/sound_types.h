#pragma once
// Codes shared by the whole engine: file formats, sample encodings, load errors.

#include <cstdint>
#include <string_view>

namespace sonorell {

// Which file format a sound came from and is saved to.
namespace SoundFileType {
inline constexpr uint16_t Wave = 0;
inline constexpr uint16_t Voc = 1;
inline constexpr uint16_t Sun = 2;
inline constexpr uint16_t Amiga8svx = 3;
inline constexpr uint16_t Raw = 4;
inline constexpr uint16_t Matlab = 5;
inline constexpr uint16_t Sample = 6;      // no writer
inline constexpr uint16_t Amiga8svxAlt = 7; // no writer
inline constexpr uint16_t None = 9;         // no file class has filled the sound
}  // namespace SoundFileType

// How samples are (or were) stored in a file. The working forms are Unsigned8 and Signed16.
namespace SoundFormat {
inline constexpr uint16_t Unsigned8 = 0;
inline constexpr uint16_t Signed8 = 1;
inline constexpr uint16_t Signed12 = 2;
inline constexpr uint16_t Unsigned12 = 3;
inline constexpr uint16_t Signed12Swapped = 4;
inline constexpr uint16_t Unsigned12Swapped = 5;
inline constexpr uint16_t Signed16 = 6;
inline constexpr uint16_t Unsigned16 = 7;
inline constexpr uint16_t Signed16Swapped = 8;
inline constexpr uint16_t Unsigned16Swapped = 9;
inline constexpr uint16_t MuLaw = 10;
inline constexpr uint16_t Double = 11;
inline constexpr uint16_t DoubleSwapped = 12;
inline constexpr uint16_t Adpcm = 13;
inline constexpr uint16_t None = 14;
}  // namespace SoundFormat

// Why a sound could not be loaded (the sound's `error`).
namespace LoadError {
inline constexpr uint16_t Success = 0;
inline constexpr uint16_t CannotOpen = 1;
inline constexpr uint16_t WrongType = 2;  // also: retry at the other working width
inline constexpr uint16_t Corrupt = 3;
inline constexpr uint16_t NoMemory = 4;
inline constexpr uint16_t ReadFailed = 5;
inline constexpr uint16_t GeneralIo = 6;
inline constexpr uint16_t Unsupported = 7;
inline constexpr uint16_t NoData = 8;
inline constexpr uint16_t NoFact = 9;
inline constexpr uint16_t MixedBlocks = 10;
inline constexpr uint16_t UnsupportedEncoding = 11;
}  // namespace LoadError

// The text shown under "File Error" for a load error code ("" for success).
std::string_view loadErrorText(int code);

// Channel selectors of getSample and setSample, and the channel editing modes.
inline constexpr int kBothChannels = 0;
inline constexpr int kLeftChannel = 1;
inline constexpr int kRightChannel = 2;

}  // namespace sonorell
