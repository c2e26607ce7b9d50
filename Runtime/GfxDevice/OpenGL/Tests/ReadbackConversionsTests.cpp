// The read-back conversions against a plain per-pixel computation, on
// seeded random pixels: every count around the vector steps, outputs at
// every byte offset, and the bytes past the output left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"

namespace
{
// Outputs start filled with this byte, and whole buffers are compared, so a byte that a conversion
// should leave alone must still read 0xA5 afterwards.
constexpr uint8_t kGuard = 0xA5;
// A vector store that runs up to 64 bytes past the output still lands inside the buffer, where the
// comparison finds it.
constexpr size_t kGuardBytes = 64;

// The generator comes in by reference, so each call continues its sequence: cases get different
// pixels, yet a fixed seed repeats them on the next run.
std::vector<uint8_t> RandomPixels(std::mt19937& random, size_t count)
{
    // A count of 0 gives an empty vector whose data() may be null, so the conversions are also
    // called with nothing to read.
    std::vector<uint8_t> pixels(count * 4);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    return pixels;
}

// The run from 0 to 100 leaves each possible remainder for steps of 4, 8, 16 or 32 pixels,
// including counts too short for one full step.
std::vector<size_t> Counts()
{
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 100; ++count)
        counts.push_back(count);
    // These lie beside powers of two; 4099 is 4096 + 3, so a long run of full steps is followed by
    // a three-pixel tail.
    for (size_t count : {127, 128, 129, 1023, 1024, 1025, 4099})
        counts.push_back(count);
    return counts;
}

TEST(ReadbackConversionsTests, PackingKeepsRedGreenBlueOfEveryPixelAndWritesNothingPastThem)
{
    std::mt19937 random(1024u);
    for (size_t count : Counts())
    {
        // Counts above 128 use offsets 0, 7, 14, 21 and 28; shorter ones use all 32.
        const size_t step = count > 128 ? 7 : 1;
        for (size_t offset = 0; offset < 32; offset += step)
        {
            SCOPED_TRACE("count " + std::to_string(count) + ", offset " + std::to_string(offset));
            const std::vector<uint8_t> from = RandomPixels(random, count);
            // With offset 5 and count 3 this is 5 + 9 + 64 = 78 bytes, of which 5 to 13 get pixel
            // data and the rest must keep the guard value.
            std::vector<uint8_t> expected(offset + count * 3 + kGuardBytes, kGuard);
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c)
                    expected[offset + i * 3 + c] = from[i * 4 + c];
            std::vector<uint8_t> to(expected.size(), kGuard);
            // The count is in pixels, not bytes, and the offset shifts just the output.
            PackRGBA8ToRGB8(from.data(), to.data() + offset, count);
            ASSERT_EQ(to, expected);
        }
    }
}

TEST(ReadbackConversionsTests, TurningMovesAlphaFirstInPlaceOrIntoAnotherBuffer)
{
    std::mt19937 random(4096u);
    for (size_t count : Counts())
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE("count " + std::to_string(count) + (inPlace ? ", in place" : ""));
            // The expected bytes are computed from this copy, which the in-place run does not
            // touch while it overwrites its own input.
            const std::vector<uint8_t> from = RandomPixels(random, count);
            std::vector<uint8_t> expected(count * 4 + kGuardBytes, kGuard);
            for (size_t i = 0; i < count; ++i)
            {
                // A pixel {1, 2, 3, 4} has to become {4, 1, 2, 3}.
                expected[i * 4] = from[i * 4 + 3];
                for (size_t c = 0; c < 3; ++c)
                    expected[i * 4 + 1 + c] = from[i * 4 + c];
            }
            std::vector<uint8_t> to(expected.size(), kGuard);
            if (inPlace)
            {
                std::copy(from.begin(), from.end(), to.begin());
                TurnRGBA8ToARGB8(to.data(), to.data(), count);
            }
            else
                TurnRGBA8ToARGB8(from.data(), to.data(), count);
            ASSERT_EQ(to, expected);
        }
}


// Each instruction set's form on its own (the chosen one alone would leave
// the narrower forms, used on other processors, unchecked), from and to at
// every byte offset, both also in place.
TEST(ReadbackConversionsTests, EveryFormTheProcessorRunsGivesThePlainPerPixelResult)
{
    std::mt19937 random(77u);
    for (const ReadbackConversionForm& form : ReadbackConversionForms())
        for (size_t count : Counts())
        {
            const size_t step = count > 128 ? 5 : 1;
            for (size_t offset = 0; offset < 32; offset += step)
                for (bool inPlace : {false, true})
                {
                    SCOPED_TRACE(std::string(form.name) + ", count " + std::to_string(count) + ", offset " + std::to_string(offset) +
                                 (inPlace ? ", in place" : ""));
                    const std::vector<uint8_t> pixels = RandomPixels(random, count);
                    // The input ends exactly at its last pixel, with no guard room for reads past
                    // it.
                    std::vector<uint8_t> from(offset + pixels.size());
                    std::copy(pixels.begin(), pixels.end(), from.begin() + std::ptrdiff_t(offset));
                    std::vector<uint8_t> turned(offset + count * 4 + kGuardBytes, kGuard);
                    std::vector<uint8_t> packed(offset + count * 3 + kGuardBytes, kGuard);
                    // Copied while both outputs hold nothing but guard bytes, so the bytes before
                    // the offset are checked as well as those past the end.
                    std::vector<uint8_t> expectedTurned = turned, expectedPacked = packed;
                    for (size_t i = 0; i < count; ++i)
                    {
                        expectedTurned[offset + i * 4] = pixels[i * 4 + 3];
                        for (size_t c = 0; c < 3; ++c)
                        {
                            expectedTurned[offset + i * 4 + 1 + c] = pixels[i * 4 + c];
                            expectedPacked[offset + i * 3 + c] = pixels[i * 4 + c];
                        }
                    }
                    if (inPlace)
                    {
                        std::copy(pixels.begin(), pixels.end(), turned.begin() + std::ptrdiff_t(offset));
                        form.turn(turned.data() + offset, turned.data() + offset, count);
                        // In place: the packed bytes lead, the input's last
                        // quarter stays as it was past them, and the guard.
                        std::vector<uint8_t> buffer(offset + count * 4 + kGuardBytes, kGuard);
                        // Packing needs a fresh copy of the pixels, because the in-place turn has
                        // already overwritten the one in turned.
                        std::copy(pixels.begin(), pixels.end(), buffer.begin() + std::ptrdiff_t(offset));
                        form.pack(buffer.data() + offset, buffer.data() + offset, count);
                        // Four pixels take 16 bytes and pack into 12, so the last 4 input bytes,
                        // which are the final count bytes of pixels, must survive. The guard is
                        // cut off here and put back after them.
                        expectedPacked.resize(offset + count * 3);
                        expectedPacked.insert(expectedPacked.end(), pixels.end() - std::ptrdiff_t(count), pixels.end());
                        expectedPacked.resize(buffer.size(), kGuard);
                        // The in-place buffer is longer than packed was, and vector equality also
                        // compares sizes, so both sides now have the longer length.
                        packed = buffer;
                    }
                    else
                    {
                        form.turn(from.data() + offset, turned.data() + offset, count);
                        // Reads the same input as the turn above, so the result also depends on
                        // that call leaving its source unchanged.
                        form.pack(from.data() + offset, packed.data() + offset, count);
                    }
                    ASSERT_EQ(turned, expectedTurned);
                    ASSERT_EQ(packed, expectedPacked);
                }
        }
}

TEST(ReadbackConversionsTests, TheProcessorRunsAtLeastThePlainForm)
{
    const std::vector<ReadbackConversionForm> forms = ReadbackConversionForms();
    // Stops the test on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(forms.empty());
    // The sse2 form has to be present and has to be the last entry of the list.
    EXPECT_STREQ(forms.back().name, "sse2");
}
} // namespace
