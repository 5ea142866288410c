#pragma once
// The auxiliary volumes over the ALSA mixer of the default card: every simple element
// with a playback volume (Master, PCM, Line, CD …) is one auxiliary device; its volume is
// scaled between the element's range and 0 … 65535. Without a mixer (a container, CI)
// there are no auxiliary devices.

#include <string>
#include <vector>

#include "device/aux_volume.h"

struct _snd_mixer;
struct _snd_mixer_elem;

namespace sonorell::audio {

class AlsaMixer final : public device::AuxiliaryDevices {
public:
    // Opens the mixer of `card` ("default" unless given).
    explicit AlsaMixer(const char* card = "default");
    ~AlsaMixer() override;
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    int count() override;
    std::optional<device::AuxCaps> caps(int device) override;
    bool getVolume(int device, uint32_t& volume) override;
    bool setVolume(int device, uint32_t volume) override;

private:
    _snd_mixer_elem* element(int device) const;
    _snd_mixer* mixer_ = nullptr;
    std::vector<_snd_mixer_elem*> elements_;
};

}  // namespace sonorell::audio
