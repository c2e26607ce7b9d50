/*
 * Checks the package and linked-block readers against bytes made by the matching writers. One test
 * compares a full round trip, and the refusal tests spoil either the written bytes or the
 * structure before writing, then compare the exact error text to prove which check fired.
 * Byte-level damage relies on fixed offsets into the sample package, so a change to the sample's
 * first graph or to the layout shifts them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "External/Substance/SubstancePackage.h"

namespace
{
// Overwrites four bytes in little-endian order, so 2 becomes 02 00 00 00. It does not grow the
// vector: at + 4 must lie within it.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}
} // namespace

TEST(SubstancePackage, ReadsBackWhatTheWriterWrote)
{
    const SubstancePackage written = SampleSubstancePackage();
    const std::vector<uint8_t> bytes = WriteSubstancePackage(written);
    SubstancePackage read;
    std::string error;
    ASSERT_TRUE(ReadSubstancePackage(bytes.data(), bytes.size(), read, &error)) << error;
    // The counts are asserted before the loops because the elements of both packages are read by
    // the same index.
    ASSERT_EQ(read.graphs.size(), 2u);
    for (size_t g = 0; g < 2; ++g)
    {
        const SubstancePackageGraph& a = written.graphs[g];
        const SubstancePackageGraph& b = read.graphs[g];
        EXPECT_EQ(b.prototypeName, a.prototypeName);
        ASSERT_EQ(b.inputs.size(), a.inputs.size());
        for (size_t i = 0; i < a.inputs.size(); ++i)
        {
            EXPECT_EQ(b.inputs[i].uid, a.inputs[i].uid);
            EXPECT_EQ(b.inputs[i].type, a.inputs[i].type);
            EXPECT_EQ(b.inputs[i].name, a.inputs[i].name);
        }
        ASSERT_EQ(b.outputs.size(), a.outputs.size());
        for (size_t o = 0; o < a.outputs.size(); ++o)
        {
            EXPECT_EQ(b.outputs[o].uid, a.outputs[o].uid);
            EXPECT_EQ(b.outputs[o].width, a.outputs[o].width);
            EXPECT_EQ(b.outputs[o].height, a.outputs[o].height);
            // Compared apart from the pixels, since an output without pixels is a valid state that
            // the format has to carry.
            EXPECT_EQ(b.outputs[o].hasPixels, a.outputs[o].hasPixels);
            EXPECT_EQ(b.outputs[o].pixels, a.outputs[o].pixels);
        }
    }
}

TEST(SubstancePackage, RefusesBytesThatAreNoWholeConsistentPackage)
{
    // The offsets follow from the layout: the name length at 12 takes 4 bytes and "Bricks" takes
    // 6, so the input count sits at 12 + 4 + 6 = 22, with the first UID and type 4 and 8 bytes
    // further on.
    const std::vector<uint8_t> good = WriteSubstancePackage(SampleSubstancePackage());
    // Offsets in the sample: magic 0, version 4, graph count 8, first name length 12 ("Bricks"),
    // input count 22, first input UID 26, its type 30.
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* error;
    };
    // Each entry spoils one thing and leaves what is read before it intact, so the expected check
    // is the first to fail. Cutting the last byte hits pixels because the sample ends with those
    // of its last output.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "not a package of this layer (magic)"},
        {"authoring-tool bytes", [](std::vector<uint8_t>& b) { b = ForeignSubstancePackageBytes(7, 4096); },
         "not a package of this layer (magic)"},
        {"version 2", [](std::vector<uint8_t>& b) { Put32(b, 4, 2); }, "unsupported version"},
        {"no graphs", [](std::vector<uint8_t>& b) { Put32(b, 8, 0); }, "graph count out of bounds"},
        {"huge graph count", [](std::vector<uint8_t>& b) { Put32(b, 8, 0xffffffffu); }, "graph count out of bounds"},
        {"name past the end", [](std::vector<uint8_t>& b) { Put32(b, 12, 0x7fffffff); }, "truncated prototype name"},
        {"huge input count", [](std::vector<uint8_t>& b) { Put32(b, 22, 100000); }, "input count out of bounds"},
        {"input UID 0", [](std::vector<uint8_t>& b) { Put32(b, 26, 0); }, "input UID 0 or used twice"},
        {"unknown input type", [](std::vector<uint8_t>& b) { Put32(b, 30, 6); }, "unknown input type 6"},
        {"pixels cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }, "pixels shorter than the output size needs"},
        {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }, "trailing bytes"},
    };
    for (const Case& c : cases)
    {
        // Every case damages its own copy, so the faults do not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        SubstancePackage package;
        std::string error;
        EXPECT_FALSE(ReadSubstancePackage(bytes.data(), bytes.size(), package, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(SubstancePackage, RefusesOutputsWhoseSizesOrUIDsDoNotHold)
{
    struct Case
    {
        const char* name;
        std::function<void(SubstancePackage&)> change;
        const char* error;
    };
    // These faults are made in the structure, which works because the writer stores them without
    // complaint. Inputs and outputs of a graph share one set of UIDs, so an output may not take
    // 0x301. A width of 8 on the 4 x 4 output needs 8 * 4 * 4 = 128 bytes where 64 are stored.
    // Height 4097 lacks pixels too, but the size check must answer first.
    const Case cases[] = {
        {"output UID of an input", [](SubstancePackage& p) { p.graphs[1].outputs[0].uid = 0x301; }, "output UID 0 or used twice"},
        {"two outputs, one UID", [](SubstancePackage& p) { p.graphs[0].outputs[1].uid = 0x201; }, "output UID 0 or used twice"},
        {"width 0", [](SubstancePackage& p) { p.graphs[1].outputs[0].width = 0; }, "output size out of bounds"},
        {"height beyond the bound", [](SubstancePackage& p) { p.graphs[1].outputs[0].height = 4097; }, "output size out of bounds"},
        {"pixels for a larger size", [](SubstancePackage& p) { p.graphs[1].outputs[0].width = 8; },
         "pixels shorter than the output size needs"},
        {"input type 7", [](SubstancePackage& p) { p.graphs[1].inputs[0].type = 7; }, "unknown input type 7"},
    };
    for (const Case& c : cases)
    {
        SubstancePackage package = SampleSubstancePackage();
        c.change(package);
        const std::vector<uint8_t> bytes = WriteSubstancePackage(package);
        SubstancePackage read;
        std::string error;
        EXPECT_FALSE(ReadSubstancePackage(bytes.data(), bytes.size(), read, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // The same UID in two graphs is fine: each graph is its own name space.
    SubstancePackage package = SampleSubstancePackage();
    package.graphs[1].outputs[0].uid = 0x201;
    const std::vector<uint8_t> bytes = WriteSubstancePackage(package);
    SubstancePackage read;
    // Leaves out the error argument, which is optional.
    EXPECT_TRUE(ReadSubstancePackage(bytes.data(), bytes.size(), read));
}

TEST(SubstancePackage, LinkedBlocksRoundTripAndRefuseOtherBytes)
{
    SubstanceLinkedData linked;
    linked.inputs = {{5, 3, "Tint"}};
    // The pixels are 2 * 1 * 4 = 8 bytes of RGBA although the output names format 0x11: the format
    // does not change what the block stores.
    linked.outputs.push_back({9, 2, 1, 0x11, 0, true, {1, 2, 3, 4, 5, 6, 7, 8}});
    linked.outputs.push_back({10, 4, 4, 0, 3, false, {}});
    const std::vector<uint8_t> bytes = WriteSubstanceLinkedData(linked);
    SubstanceLinkedData read;
    ASSERT_TRUE(ReadSubstanceLinkedData(bytes.data(), bytes.size(), read));
    ASSERT_EQ(read.outputs.size(), 2u);
    EXPECT_EQ(read.inputs[0].name, "Tint");
    EXPECT_EQ(read.outputs[0].pixelFormat, 0x11);
    EXPECT_EQ(read.outputs[0].pixels, linked.outputs[0].pixels);
    EXPECT_EQ(read.outputs[1].mipmaps, 3);
    EXPECT_FALSE(read.outputs[1].hasPixels);

    const std::vector<uint8_t> package = WriteSubstancePackage(SampleSubstancePackage());
    EXPECT_FALSE(ReadSubstanceLinkedData(package.data(), package.size(), read)) << "a package is no linked block";
    // This output has no pixels, so the refusal shows that the format is checked even when there
    // is nothing to encode.
    linked.outputs[1].pixelFormat = 7;
    const std::vector<uint8_t> odd = WriteSubstanceLinkedData(linked);
    std::string error;
    EXPECT_FALSE(ReadSubstanceLinkedData(odd.data(), odd.size(), read, &error));
    EXPECT_EQ(error, "unsupported output format");
}
