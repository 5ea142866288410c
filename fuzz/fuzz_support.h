#pragma once
// Helpers shared by the fuzz targets: a private scratch folder for the files the readers
// open (removed when the fuzzer exits normally), and checks that abort with a message so
// that libFuzzer records the input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sonorell::fuzz {

[[noreturn]] inline void fail(const char* what, long value = 0)
{
    std::fprintf(stderr, "fuzz check failed: %s (%ld)\n", what, value);
    std::abort();
}

inline void check(bool condition, const char* what, long value = 0)
{
    if (!condition) fail(what, value);
}

// A folder of our own under $TMPDIR (else /dev/shm when it exists, else /tmp).
class ScratchDir {
public:
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
        std::string pattern = root + "/sonorell-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make the scratch folder");
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline const ScratchDir& scratch()
{
    static ScratchDir dir;
    return dir;
}

// Replaces the file's content with the bytes.
inline void writeFileBytes(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write the scratch file");
    if (size != 0 && std::fwrite(data, 1, size, f) != size) fail("short write of the scratch file");
    if (std::fclose(f) != 0) fail("cannot close the scratch file");
}

}  // namespace sonorell::fuzz
