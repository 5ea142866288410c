/*
 * Percent conversions and the Auxiliary Volume dialog's working copy of every auxiliary device.
 * load fills parallel vectors indexed by device number; the percent getters and setters work on
 * the entry `shown` and change only the copy. apply writes the copy back to the devices.
 */
#include "device/aux_volume.h"

#include <algorithm>

namespace sonorell::device {

// Only the low 16 bits are used, so the right channel must be shifted down first. For example,
// 32767 gives 32767*100/65535 = 49.
int volumePercent(uint32_t volume16) { return static_cast<int>((volume16 & 0xFFFFu) * 100u / 65535u); }

// 50 percent gives 50*65535/100 = 32767, which reads back as 49, so a round trip can lose a
// percent.
uint32_t volumeFromPercent(int percent) { return static_cast<uint32_t>(std::clamp(percent, 0, 100)) * 65535u / 100u; }

void AuxVolumeState::load(AuxiliaryDevices& devices)
{
    // A negative count is treated as no devices.
    counted = std::max(0, devices.count());
    names.assign(static_cast<std::size_t>(counted), {});
    volumes.assign(static_cast<std::size_t>(counted), 0);
    support.assign(static_cast<std::size_t>(counted), 0);
    shown = 0;
    for (int i = 0; i < counted; ++i) {
        const auto c = devices.caps(i);
        // A device whose caps cannot be read keeps an empty name, zero flags and volume 0, so it
        // is never enabled or set.
        if (!c) continue;
        names[static_cast<std::size_t>(i)] = c->name;
        support[static_cast<std::size_t>(i)] = c->support;
        uint32_t v = 0;
        if ((c->support & aux_support::Volume) && devices.getVolume(i, v)) volumes[static_cast<std::size_t>(i)] = v;
    }
}

int AuxVolumeState::leftPercent() const
{
    // When shown is out of range (for example, no devices), the percent is 0 and the enabled
    // checks are false.
    return shown < counted ? volumePercent(volumes[static_cast<std::size_t>(shown)]) : 0;
}

int AuxVolumeState::rightPercent() const
{
    return shown < counted ? volumePercent(volumes[static_cast<std::size_t>(shown)] >> 16) : 0;
}

void AuxVolumeState::setLeftPercent(int percent)
{
    if (shown >= counted) return;
    uint32_t& v = volumes[static_cast<std::size_t>(shown)];
    // Keeps the right half, which is in the high 16 bits.
    v = (v & 0xFFFF0000u) | volumeFromPercent(percent);
}

void AuxVolumeState::setRightPercent(int percent)
{
    if (shown >= counted) return;
    uint32_t& v = volumes[static_cast<std::size_t>(shown)];
    v = (v & 0xFFFFu) | (volumeFromPercent(percent) << 16);
}

bool AuxVolumeState::leftEnabled() const
{
    return shown < counted && (support[static_cast<std::size_t>(shown)] & aux_support::Volume);
}

bool AuxVolumeState::rightEnabled() const
{
    return shown < counted && (support[static_cast<std::size_t>(shown)] & aux_support::LeftRightVolume);
}

bool AuxVolumeState::apply(AuxiliaryDevices& devices) const
{
    // A device added or removed since load would shift the indices, so nothing is written at all.
    if (devices.count() != counted) return false;
    for (int i = 0; i < counted; ++i)
        if (support[static_cast<std::size_t>(i)] & aux_support::Volume) devices.setVolume(i, volumes[static_cast<std::size_t>(i)]);
    return true;
}

}  // namespace sonorell::device
