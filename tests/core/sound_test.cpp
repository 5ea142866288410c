#include <gtest/gtest.h>

#include "core/sound.h"

using namespace sonorell;

TEST(Sound, NewSoundHasNoFormat)
{
    auto s = makeSound(SampleWidth::Bits16);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fileType, SoundFileType::None);
    EXPECT_EQ(s->format, SoundFormat::None);
}
