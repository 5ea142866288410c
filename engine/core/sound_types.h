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
// Containers read and written through libsndfile (codes from 10 on).
inline constexpr uint16_t Aiff = 10;
inline constexpr uint16_t Flac = 11;
inline constexpr uint16_t Ogg = 12;   // Ogg Vorbis
inline constexpr uint16_t Opus = 13;  // Ogg Opus
inline constexpr uint16_t Mp3 = 14;   // MPEG audio
inline constexpr uint16_t Caf = 15;
inline constexpr uint16_t Wave64 = 16;
inline constexpr uint16_t Rf64 = 17;
inline constexpr uint16_t Paf = 18;
inline constexpr uint16_t Nist = 19;
inline constexpr uint16_t Ircam = 20;
inline constexpr uint16_t Matlab5 = 21;
inline constexpr uint16_t Pvf = 22;
inline constexpr uint16_t Xi = 23;
inline constexpr uint16_t Htk = 24;
inline constexpr uint16_t Sds = 25;
inline constexpr uint16_t Avr = 26;
inline constexpr uint16_t Wve = 27;
inline constexpr uint16_t Mpc2k = 28;
inline constexpr uint16_t LastSndfile = 28;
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
// Encodings read and written through libsndfile (codes from 15 on). Their samples are
// held at a working width like µLaw's; none of them is written by the SampleWriter.
inline constexpr uint16_t Pcm24 = 15;
inline constexpr uint16_t Pcm32 = 16;
inline constexpr uint16_t Float = 17;
inline constexpr uint16_t ALaw = 18;
inline constexpr uint16_t ImaAdpcm = 19;
inline constexpr uint16_t Gsm610 = 20;
inline constexpr uint16_t OkiAdpcm = 21;
inline constexpr uint16_t NmsAdpcm = 22;
inline constexpr uint16_t G721 = 23;
inline constexpr uint16_t G723 = 24;
inline constexpr uint16_t Dwvw = 25;
inline constexpr uint16_t Dpcm = 26;
inline constexpr uint16_t Vorbis = 27;
inline constexpr uint16_t Opus = 28;
inline constexpr uint16_t Alac = 29;
inline constexpr uint16_t Mp3 = 30;  // MPEG Layer III
inline constexpr uint16_t MpegLayer1 = 31;
inline constexpr uint16_t MpegLayer2 = 32;
inline constexpr uint16_t LastSndfile = 32;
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
// The user chose Cancel while the file was read: nothing opens and nothing is said.
inline constexpr uint16_t Cancelled = 12;
}  // namespace LoadError

// The text shown under "File Error" for a load error code ("" for success).
std::string_view loadErrorText(int code);

// Channel selectors of getSample and setSample, and the channel editing modes.
inline constexpr int kBothChannels = 0;
inline constexpr int kLeftChannel = 1;
inline constexpr int kRightChannel = 2;

}  // namespace sonorell
