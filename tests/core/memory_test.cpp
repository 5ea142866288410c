#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/memory.h"
#include "support/fakes.h"

using namespace sonorell;
using namespace sonorell::testing;

namespace {

std::size_t pageBytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// How many of the whole pages inside [data, data + bytes) are resident.
std::size_t residentPages(const uint8_t* data, std::size_t bytes)
{
    const std::size_t page = pageBytes();
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end <= begin) return 0;
    std::vector<unsigned char> state((end - begin) / page);
    if (::mincore(reinterpret_cast<void*>(begin), end - begin, state.data()) != 0) return 0;
    std::size_t resident = 0;
    for (unsigned char s : state) resident += s & 1u;
    return resident;
}

std::size_t wholePages(const uint8_t* data, std::size_t bytes)
{
    const std::size_t page = pageBytes();
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    return end > begin ? (end - begin) / page : 0;
}

// Whether this kernel backs memory on request (MADV_POPULATE_WRITE, Linux 5.14 on).
bool systemPrefaults()
{
#if defined(MADV_POPULATE_WRITE)
    const std::size_t page = pageBytes();
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool ok = ::madvise(p, page, MADV_POPULATE_WRITE) == 0;
    ::munmap(p, page);
    return ok;
#else
    return false;
#endif
}

void fillPattern(uint8_t* data, std::size_t bytes, uint8_t seed)
{
    for (std::size_t k = 0; k < bytes; ++k) data[k] = static_cast<uint8_t>(k * 131 + seed);
}

bool hasPattern(const uint8_t* data, std::size_t bytes, uint8_t seed)
{
    for (std::size_t k = 0; k < bytes; ++k)
        if (data[k] != static_cast<uint8_t>(k * 131 + seed)) return false;
    return true;
}

class MemoryTest : public ::testing::Test {
protected:
    ServicesOverride scope;
};

}  // namespace

// A block that grows by kPrefaultBytes or more has the new part backed at once; one that
// grows by less, room kept ahead of need (Backing::OnUse) and any growth while the system
// refuses are faulted in on first use. Either way the block keeps its content and takes
// every byte written to it.
TEST_F(MemoryTest, LargeGrowthIsPrefaultedAndTheFallbackGivesTheSameBlock)
{
    if (!systemPrefaults()) GTEST_SKIP() << "this kernel does not back memory on request";
    const std::size_t small = 1 << 20;
    const std::size_t large = kPrefaultBytes + (3 << 20) + 123;
    struct Case {
        const char* name;
        std::size_t first;
        std::size_t grown;
        Backing backing;
        bool refused;
        bool backed;  // the grown part is resident before it is written
    } cases[] = {
        {"large from nothing", 0, large, Backing::Now, false, true},
        {"large from small", small, small + large, Backing::Now, false, true},
        {"large, refused", small, small + large, Backing::Now, true, false},
        {"large, room ahead of need", small, small + large, Backing::OnUse, false, false},
        {"just under the threshold", small, small + kPrefaultBytes - pageBytes(), Backing::Now, false, false},
    };
    for (const Case& c : cases) {
        ByteBlock block;
        if (c.first > 0) {
            ASSERT_TRUE(block.resize(c.first)) << c.name;
            fillPattern(block.data(), c.first, 7);
        }
        std::size_t resident = 0;
        {
            std::optional<ScopedPrefaultRefused> refusal;
            if (c.refused) refusal.emplace();
            ASSERT_TRUE(block.resize(c.grown, c.backing)) << c.name;
            resident = residentPages(block.data() + c.first, c.grown - c.first);
        }
        const std::size_t pages = wholePages(block.data() + c.first, c.grown - c.first);
        if (c.backed) {
            EXPECT_EQ(resident, pages) << c.name;
        } else {
            EXPECT_LT(resident, pages / 2) << c.name;
        }
        EXPECT_TRUE(hasPattern(block.data(), c.first, 7)) << c.name;
        fillPattern(block.data() + c.first, c.grown - c.first, 99);
        EXPECT_TRUE(hasPattern(block.data() + c.first, c.grown - c.first, 99)) << c.name;
        EXPECT_EQ(block.size(), c.grown) << c.name;
    }
}

TEST_F(MemoryTest, PrefaultIsAdviceOnly)
{
    // Refused: reported, nothing touched; the memory works as before.
    std::vector<uint8_t> bytes(3 * kPrefaultBytes / 2, 5);
    {
        const ScopedPrefaultRefused refusal;
        EXPECT_FALSE(prefault(bytes.data(), bytes.size()));
    }
    // Backing memory already written changes nothing in it; nothing to do is success.
    if (systemPrefaults()) {
        EXPECT_TRUE(prefault(bytes.data(), bytes.size()));
    }
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 5; }));
    EXPECT_TRUE(prefault(nullptr, 0));
    EXPECT_TRUE(prefault(bytes.data(), 0));
    // A range of no whole page (on one thread) and one split between two threads.
    if (systemPrefaults()) {
        EXPECT_TRUE(prefault(bytes.data() + 1, 10));
        EXPECT_TRUE(prefault(bytes.data() + 1, bytes.size() - 2));
    }
}

// The allocation limit still refuses a large block before anything is asked of the system.
TEST_F(MemoryTest, RefusedLargeBlockIsReportedAndTheOldOneKept)
{
    ByteBlock block;
    ASSERT_TRUE(block.resize(4096));
    fillPattern(block.data(), 4096, 3);
    scope->allocationLimit = kPrefaultBytes;
    EXPECT_FALSE(block.resize(kPrefaultBytes + 1));
    EXPECT_EQ(block.size(), 4096u);
    EXPECT_TRUE(hasPattern(block.data(), 4096, 3));
}

// The memory limit's boundary: a block of exactly the allowed size is granted, one byte
// more is refused, for a plain block and for a sound's samples alike.
TEST(MemoryLimit, ExactlyTheAllowedSizeIsGrantedAndOneByteMoreRefused)
{
    ServicesOverride scope;
    const std::size_t limit = std::size_t{3} << 20;
    scope->allocationLimit = limit;
    const struct {
        std::size_t bytes;
        bool granted;
    } rows[] = {{limit - 1, true}, {limit, true}, {limit + 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(allocationAllowed(row.bytes), row.granted);
        ByteBlock block;
        EXPECT_EQ(block.resize(row.bytes), row.granted);
        EXPECT_EQ(block.size(), row.granted ? row.bytes : 0u);
        auto sound = makeSound(SampleWidth::Bits8);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->setBlockBytes(row.bytes), row.granted);
    }
}
