#pragma once
// The system's auxiliary audio devices (line-in, CD audio and the like) and the state of
// the Auxiliary Volume dialog: each device's volume as left in the low 16 bits and right
// in the high 16 bits (0 … 65535 each) and its support flags, edited in percent and set
// on the devices only when the dialog is accepted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonorell::device {

namespace aux_support {
inline constexpr uint32_t Volume = 0x1;          // the volume can be set
inline constexpr uint32_t LeftRightVolume = 0x2;  // left and right apart
}  // namespace aux_support

struct AuxCaps {
    std::string name;
    uint32_t support = 0;
};

class AuxiliaryDevices {
public:
    virtual ~AuxiliaryDevices() = default;
    virtual int count() = 0;
    virtual std::optional<AuxCaps> caps(int device) = 0;
    virtual bool getVolume(int device, uint32_t& volume) = 0;
    virtual bool setVolume(int device, uint32_t volume) = 0;
};

// Percent of a 16-bit volume, and back (both truncated).
int volumePercent(uint32_t volume16);
uint32_t volumeFromPercent(int percent);

struct AuxVolumeState {
    int counted = 0;
    std::vector<std::string> names;
    std::vector<uint32_t> volumes;
    std::vector<uint32_t> support;
    int shown = 0;

    // Counts the devices and reads each one's name, flags and (when it can be set) volume.
    void load(AuxiliaryDevices& devices);
    int leftPercent() const;
    int rightPercent() const;
    void setLeftPercent(int percent);
    void setRightPercent(int percent);
    bool leftEnabled() const;
    bool rightEnabled() const;
    // Sets every device's volume, in order, when the number of devices has not changed;
    // false (nothing set) when it has.
    bool apply(AuxiliaryDevices& devices) const;
};

}  // namespace sonorell::device
