// The read-back conversions against a plain per-pixel computation, on
// seeded random pixels: every count around the vector steps, outputs at
// every byte offset, and the bytes past the output left alone. Banded reads
// from a driver stand-in, with and without job workers, against the same
// conversion of the whole rectangle.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"

namespace
{
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

std::vector<uint8_t> RandomPixels(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> pixels(count * 4);
    for (uint8_t& byte : pixels)
        byte = uint8_t(random());
    return pixels;
}

std::vector<size_t> Counts()
{
    std::vector<size_t> counts;
    for (size_t count = 0; count <= 100; ++count)
        counts.push_back(count);
    for (size_t count : {127, 128, 129, 1023, 1024, 1025, 4099})
        counts.push_back(count);
    return counts;
}

TEST(ReadbackConversionsTests, PackingKeepsRedGreenBlueOfEveryPixelAndWritesNothingPastThem)
{
    std::mt19937 random(1024u);
    for (size_t count : Counts())
    {
        const size_t step = count > 128 ? 7 : 1;
        for (size_t offset = 0; offset < 32; offset += step)
        {
            SCOPED_TRACE("count " + std::to_string(count) + ", offset " + std::to_string(offset));
            const std::vector<uint8_t> from = RandomPixels(random, count);
            std::vector<uint8_t> expected(offset + count * 3 + kGuardBytes, kGuard);
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c)
                    expected[offset + i * 3 + c] = from[i * 4 + c];
            std::vector<uint8_t> to(expected.size(), kGuard);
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
            const std::vector<uint8_t> from = RandomPixels(random, count);
            std::vector<uint8_t> expected(count * 4 + kGuardBytes, kGuard);
            for (size_t i = 0; i < count; ++i)
            {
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
                    std::vector<uint8_t> from(offset + pixels.size());
                    std::copy(pixels.begin(), pixels.end(), from.begin() + std::ptrdiff_t(offset));
                    std::vector<uint8_t> turned(offset + count * 4 + kGuardBytes, kGuard);
                    std::vector<uint8_t> packed(offset + count * 3 + kGuardBytes, kGuard);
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
                        std::copy(pixels.begin(), pixels.end(), buffer.begin() + std::ptrdiff_t(offset));
                        form.pack(buffer.data() + offset, buffer.data() + offset, count);
                        expectedPacked.resize(offset + count * 3);
                        expectedPacked.insert(expectedPacked.end(), pixels.end() - std::ptrdiff_t(count), pixels.end());
                        expectedPacked.resize(buffer.size(), kGuard);
                        packed = buffer;
                    }
                    else
                    {
                        form.turn(from.data() + offset, turned.data() + offset, count);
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
    ASSERT_FALSE(forms.empty());
    EXPECT_STREQ(forms.back().name, "sse2");
}

// The driver's side of a banded read: rows of RGBA pixels copied into rows
// of an ARGB image at an offset, then turned there.
struct FakeBandedRead
{
    const std::vector<uint8_t>* source;
    int width;
    int bandRows;
    int destX, destY;
    size_t imageRowBytes;
    std::vector<uint8_t>* image;
    std::thread::id caller;
    // Per row: reads, and turns (counted only once the row was read).
    std::vector<int> reads;
    std::vector<std::atomic<int>> turns;
    std::atomic<int> turnsBeforeRead{0};
    std::atomic<int> readsOffCaller{0};
    std::atomic<int> oversizedBands{0};

    uint8_t* Row(int y) const { return image->data() + imageRowBytes * size_t(destY + y) + size_t(destX) * 4; }

    static void Read(void* context, int y, int rows)
    {
        FakeBandedRead& r = *static_cast<FakeBandedRead*>(context);
        if (std::this_thread::get_id() != r.caller)
            ++r.readsOffCaller;
        if (rows > r.bandRows)
            ++r.oversizedBands;
        const size_t rowBytes = size_t(r.width) * 4;
        for (int row = y; row < y + rows; ++row)
        {
            std::copy(r.source->begin() + rowBytes * row, r.source->begin() + rowBytes * (row + 1), r.Row(row));
            ++r.reads[size_t(row)];
        }
    }
    static void Turn(void* context, int y, int rows)
    {
        FakeBandedRead& r = *static_cast<FakeBandedRead*>(context);
        for (int row = y; row < y + rows; ++row)
        {
            if (r.reads[size_t(row)] == 0)
                ++r.turnsBeforeRead;
            ++r.turns[size_t(row)];
            TurnRGBA8ToARGB8(r.Row(row), r.Row(row), size_t(r.width));
        }
    }
};

TEST(ReadbackConversionsTests, BandedReadsTurnEveryRowOnceInItsPlaceWithOrWithoutJobWorkers)
{
    // Bands of one row, a few, exactly the rectangle and more than it, with
    // the last band full or short, more bands than are kept in flight;
    // one-column and odd widths; no job queue, a queue without workers, and
    // with workers.
    struct Shape
    {
        int height, bandRows;
    };
    const Shape shapes[] = {{1, 1}, {1, 4}, {2, 1}, {7, 3}, {9, 3}, {10, 3}, {64, 5}, {33, 33}, {33, 32}, {5, 100}, {40, 1}};
    std::mt19937 random(217u);
    for (int workers : {-1, 0, 1, 3})
    {
        if (workers >= 0)
            CreateJobQueue(workers);
        struct QueueEnd
        {
            bool made;
            ~QueueEnd()
            {
                if (made)
                    DestroyJobQueue();
            }
        } queueEnd{workers >= 0};
        for (const Shape& shape : shapes)
            for (int width : {1, 3, 17})
            {
                SCOPED_TRACE(testing::Message()
                             << "workers " << workers << ", " << width << "x" << shape.height << " in bands of " << shape.bandRows);
                const std::vector<uint8_t> source = RandomPixels(random, size_t(width) * shape.height);
                const int destX = int(random() % 3), destY = int(random() % 3);
                const int imageWidth = destX + width + int(random() % 2);
                const int imageHeight = destY + shape.height + int(random() % 2);
                const size_t imageRowBytes = size_t(imageWidth) * 4 + random() % 3;
                std::vector<uint8_t> image(imageRowBytes * imageHeight);
                for (uint8_t& b : image)
                    b = uint8_t(random());
                std::vector<uint8_t> expected = image;
                for (int y = 0; y < shape.height; ++y)
                    TurnRGBA8ToARGB8(source.data() + size_t(width) * 4 * y,
                                     expected.data() + imageRowBytes * (destY + y) + size_t(destX) * 4, size_t(width));
                FakeBandedRead read{&source,
                                    width,
                                    shape.bandRows,
                                    destX,
                                    destY,
                                    imageRowBytes,
                                    &image,
                                    std::this_thread::get_id(),
                                    std::vector<int>(size_t(shape.height), 0),
                                    std::vector<std::atomic<int>>(size_t(shape.height))};
                ReadbackBands bands;
                bands.height = shape.height;
                bands.bandRows = shape.bandRows;
                bands.context = &read;
                bands.read = &FakeBandedRead::Read;
                bands.convert = &FakeBandedRead::Turn;
                ASSERT_TRUE(bands.Validate());
                bands.Run();
                EXPECT_EQ(read.readsOffCaller, 0);
                EXPECT_EQ(read.oversizedBands, 0);
                EXPECT_EQ(read.turnsBeforeRead, 0);
                EXPECT_EQ(read.reads, std::vector<int>(size_t(shape.height), 1));
                for (int y = 0; y < shape.height; ++y)
                    EXPECT_EQ(read.turns[size_t(y)], 1) << "row " << y;
                ASSERT_EQ(image, expected);
            }
    }
}

TEST(ReadbackConversionsTests, BandedReadsWithoutCallbacksOrBandsReadNothing)
{
    int calls = 0;
    const auto count = [](void* context, int, int) { ++*static_cast<int*>(context); };
    struct Case
    {
        const char* name;
        int height, bandRows;
        bool withRead, withConvert;
    };
    for (const Case& c : {Case{"no bands", 4, 0, true, true}, Case{"no read", 4, 2, false, true}, Case{"no convert", 4, 2, true, false},
                          Case{"no rows", -1, 2, true, true}})
    {
        SCOPED_TRACE(c.name);
        ReadbackBands bands;
        bands.height = c.height;
        bands.bandRows = c.bandRows;
        bands.context = &calls;
        bands.read = c.withRead ? +count : nullptr;
        bands.convert = c.withConvert ? +count : nullptr;
        EXPECT_FALSE(bands.Validate());
        bands.Run();
        EXPECT_EQ(calls, 0);
    }
}
} // namespace
