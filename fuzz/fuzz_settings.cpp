// The settings file: everything read at start-up and from the Device section, typed reads
// of a few keys, then a write and a removal whose results must read back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "program/settings.h"
#include "fuzz_support.h"

using namespace sonorell;
using sonorell::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 16384) return 0;
    static const std::string path = fuzz::scratch().file("sonorell.ini");
    fuzz::writeFileBytes(path, data, size);

    SettingsStore store(path);
    FramePlacement placement;
    AppOptions options;
    double zoom = 0;
    DisplayColours colours;
    loadSettings(store, placement, options, zoom, colours);
    check(zoom >= kMinUserZoom && zoom <= kMaxUserZoom, "working zoom outside its range");
    check(options.soundPath.size() < kSoundPathBuffer, "sound path too long");
    const DeviceSettings device = loadDeviceSettings(store);
    check(device.outDevice.size() < kDeviceNameBuffer && device.inDevice.size() < kDeviceNameBuffer,
          "device name too long");
    (void)readScopePosition(store);
    (void)store.readProfileRect("Window", "Main");
    (void)store.readProfilePoint("Window", "ScopePos");
    (void)store.readProfileColour("Colour", "Graph Background", 0);
    (void)store.readProfileDouble("Settings", "User Zoom", 5.0);
    (void)store.readProfileInt("Device", "Fast Speed", 768);

    // A write keeps the rest of the file and reads back; a removal reads back as missing.
    if (store.writeProfileString("Fuzz Section", "Fuzz Key", "a value")) {
        const std::string back = store.readProfileString("fuzz section", "FUZZ KEY", "", 64);
        check(back == "a value", "written key does not read back");
    }
    if (store.writeProfileString("Settings", "Sound Path", std::nullopt)) {
        const std::string back = store.readProfileString("Settings", "Sound Path", "missing", 64);
        check(back == "missing", "removed key still reads");
    }
    return 0;
}
