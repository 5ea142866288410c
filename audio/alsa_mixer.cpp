/*
 * Exposes each active ALSA simple mixer element that has a playback volume as one auxiliary
 * device, indexed in the order the mixer lists them. Volumes cross the interface as two packed
 * 16-bit halves, left in the low half and right in the high. Each half is scaled linearly to and
 * from the element's own playback range. If the mixer cannot be opened, attached or loaded, the
 * element list stays empty and every call reports no device.
 */
#include "alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace sonorell::audio {

using namespace device;

namespace {

// ALSA prints its complaints to stderr; a missing mixer is not worth a line.
void quiet(const char*, int, const char*, int, const char*, ...) {}

// Maps a raw value onto 0 … 65535 after clamping it to the range. For example, range 0 … 100 and
// value 50 gives 50 * 65535 / 100 = 32767. An empty or inverted range gives 0.
uint32_t toSixteen(long value, long low, long high)
{
    if (high <= low) return 0;
    return static_cast<uint32_t>((std::clamp(value, low, high) - low) * 65535 / (high - low));
}

long fromSixteen(uint32_t value, long low, long high)
{
    // Only the low 16 bits are used, so the caller shifts to pick the right half. The product is
    // formed in long long so wide ranges do not overflow. Example: 32767 over 0 … 100 gives
    // 3276700 / 65535 = 49, so a round trip from 50 lands on 49.
    return low + static_cast<long>(static_cast<long long>(value & 0xFFFF) * (high - low) / 65535);
}

}  // namespace

AlsaMixer::AlsaMixer(const char* card)
{
    // Installs the silent handler for the whole ALSA library before any other call, so a failed
    // open prints nothing.
    snd_lib_error_set_handler(quiet);
    snd_mixer_t* m = nullptr;
    if (snd_mixer_open(&m, 0) < 0) return;
    // On any failure the half-set-up handle is closed and mixer_ stays null.
    if (snd_mixer_attach(m, card) < 0 || snd_mixer_selem_register(m, nullptr, nullptr) < 0 || snd_mixer_load(m) < 0) {
        snd_mixer_close(m);
        return;
    }
    mixer_ = m;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(m); e != nullptr; e = snd_mixer_elem_next(e))
        if (snd_mixer_selem_is_active(e) && snd_mixer_selem_has_playback_volume(e)) elements_.push_back(e);
}

AlsaMixer::~AlsaMixer()
{
    if (mixer_ != nullptr) snd_mixer_close(mixer_);
}

int AlsaMixer::count() { return static_cast<int>(elements_.size()); }

snd_mixer_elem_t* AlsaMixer::element(int device) const
{
    if (device < 0 || device >= static_cast<int>(elements_.size())) return nullptr;
    return elements_[static_cast<std::size_t>(device)];
}

std::optional<AuxCaps> AlsaMixer::caps(int device)
{
    snd_mixer_elem_t* e = element(device);
    if (e == nullptr) return std::nullopt;
    AuxCaps c;
    c.name = snd_mixer_selem_get_name(e);
    // Elements that share a name are told apart by a nonzero index, for example "PCM 1".
    if (const unsigned index = snd_mixer_selem_get_index(e); index > 0) c.name += " " + std::to_string(index);
    c.support = aux_support::Volume;
    // Separate left and right volumes are offered only for a stereo element whose channels are not
    // joined and that has a front-right channel.
    if (!snd_mixer_selem_is_playback_mono(e) && !snd_mixer_selem_has_playback_volume_joined(e) &&
        snd_mixer_selem_has_playback_channel(e, SND_MIXER_SCHN_FRONT_RIGHT))
        c.support |= aux_support::LeftRightVolume;
    return c;
}

bool AlsaMixer::getVolume(int device, uint32_t& volume)
{
    snd_mixer_elem_t* e = element(device);
    if (e == nullptr) return false;
    long low = 0, high = 0, left = 0, right = 0;
    if (snd_mixer_selem_get_playback_volume_range(e, &low, &high) < 0) return false;
    if (snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0) return false;
    // A mono element, or one whose right channel cannot be read, reports its left level in both
    // halves.
    if (snd_mixer_selem_is_playback_mono(e) ||
        snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0)
        right = left;
    volume = toSixteen(left, low, high) | (toSixteen(right, low, high) << 16);
    return true;
}

bool AlsaMixer::setVolume(int device, uint32_t volume)
{
    snd_mixer_elem_t* e = element(device);
    if (e == nullptr) return false;
    long low = 0, high = 0;
    if (snd_mixer_selem_get_playback_volume_range(e, &low, &high) < 0) return false;
    const long left = fromSixteen(volume, low, high);
    const long right = fromSixteen(volume >> 16, low, high);
    // A mono or joined element gets one level for all its channels, taken from the left half.
    if (snd_mixer_selem_is_playback_mono(e) || snd_mixer_selem_has_playback_volume_joined(e))
        return snd_mixer_selem_set_playback_volume_all(e, left) >= 0;
    return snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, left) >= 0 &&
           snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, right) >= 0;
}

}  // namespace sonorell::audio
