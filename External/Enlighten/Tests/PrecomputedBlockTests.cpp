/*
 * Checks how the block readers select sections, carry header values over and refuse bytes that do
 * not fit. Blocks are described by a BlockLayout, written to bytes and read back through a
 * BytesStream, so a test can spoil one field before the bytes are made. The Blocks fixture
 * installs a name observer on the allocator, and the recorded names show whether a failed read got
 * as far as allocating. A block that is read successfully is released by the test that read it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "External/Enlighten/TestSupport/BytesStream.h"

namespace
{
using enlightenfixtures::BlockLayout;
using enlightenfixtures::WriteBlock;

// A stream over bytes in memory.
using enlightentest::BytesStream;

// Filled by the observer while a Blocks test runs; clear it just before the call whose allocations
// are of interest.
std::vector<std::string> s_Names;
void RecordName(const char* name, size_t, size_t) { s_Names.push_back(name); }

class Blocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Names.clear();
        Geo::AnsiAllocator::SetNameObserver(RecordName);
    }
    void TearDown() override { Geo::AnsiAllocator::SetNameObserver(nullptr); }
};

BlockLayout CoreLayout()
{
    BlockLayout layout;
    layout.kind = Enlighten::kBlockSystemCore;
    layout.guid = Geo::GeoGuid{0x1122334455667788ull, 0x99aabbccddeeff00ull};
    // Four different numbers, so that a mix-up of width and height or of output and albedo would
    // show: output 8 by 4, albedo 16 by 2.
    layout.values[0] = 8;
    layout.values[1] = 4;
    layout.values[2] = 16;
    layout.values[3] = 2;
    // The ids have gaps, so a section's id can differ from its position in the list: id 5 is the
    // third entry.
    layout.sections = {{0, "zero"}, {2, "two!"}, {5, "five5"}};
    return layout;
}

TEST_F(Blocks, ReadKeepsTheSelectedSectionsAndTheHeaderValues)
{
    // The kept bytes are the selected sections joined in file order, and keptMask names the
    // sections really present: kAllSections still gives just bits 0, 2 and 5.
    struct Case
    {
        uint32_t mask;
        std::string kept;
        uint32_t keptMask;
    } cases[] = {
        {0, "", 0},
        {1, "zero", 1},
        {(1u << 2) | (1u << 5), "two!five5", (1u << 2) | (1u << 5)},
        {Enlighten::kAllSections, "zerotwo!five5", 1u | (1u << 2) | (1u << 5)},
    };
    for (const Case& c : cases)
    {
        // The extra bytes stand for whatever follows in the stream; the reader has to stop at the
        // end of the block, past sections it did not select as well.
        BytesStream stream(WriteBlock(CoreLayout()) + "trailing");
        Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCoreFromStream(stream, c.mask);
        ASSERT_NE(core, nullptr) << c.mask;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(core->data), size_t(core->dataSize)), c.kept);
        EXPECT_EQ(core->sectionMask, c.keptMask);
        EXPECT_EQ(core->guid, CoreLayout().guid);
        int w = 0, h = 0;
        EXPECT_TRUE(Enlighten::GetOutputTextureSize(core, w, h));
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 4);
        EXPECT_TRUE(Enlighten::GetAlbedoTextureSize(core, w, h));
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 2);
        // The stream is left after the block.
        EXPECT_EQ(stream.GetPosition(), int64_t(WriteBlock(CoreLayout()).size()));
        Enlighten::ReleaseSystemCore(core);
    }
}

TEST_F(Blocks, ForeignOrDamagedBytesAreRejectedBeforeAnythingIsAllocated)
{
    const std::string good = WriteBlock(CoreLayout());
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // Starts from the good layout each time and changes one thing, so a rejection can be traced to
    // that field.
    auto variant = [&](const char* what, auto change) {
        BlockLayout layout = CoreLayout();
        change(layout);
        cases.push_back({what, WriteBlock(layout)});
    };
    variant("magic", [](BlockLayout& s) { s.magic = 0x46464952u; });
    variant("kind", [](BlockLayout& s) { s.kind = Enlighten::kBlockProbeSetCore; });
    variant("version", [](BlockLayout& s) { s.version = 2; });
    variant("section count", [](BlockLayout& s) { s.sectionCountOverride = 33; });
    variant("count beyond the sections", [](BlockLayout& s) { s.sectionCountOverride = 4; });
    // Section ids are bits of a 32-bit mask, so 31 is the highest and 32 is refused.
    variant("section id", [](BlockLayout& s) { s.sections[1].id = 32; });
    variant("repeated section", [](BlockLayout& s) { s.sections[1].id = 0; });
    variant("albedo width", [](BlockLayout& s) { s.values[2] = -1; });
    variant("output height", [](BlockLayout& s) { s.values[1] = 1 << 20; });
    cases.push_back({"empty", ""});
    cases.push_back({"header cut", good.substr(0, Enlighten::kBlockHeaderSize - 1)});
    cases.push_back({"last section cut", good.substr(0, good.size() - 1)});
    cases.push_back({"text", std::string(200, 'x')});
    // A section that declares 4 GiB less one in a file of a few bytes.
    std::string huge = good;
    // These four bytes are the size field of the first section; all ff reads as 4294967295.
    huge[Enlighten::kBlockHeaderSize + 4] = '\xff';
    huge[Enlighten::kBlockHeaderSize + 5] = '\xff';
    huge[Enlighten::kBlockHeaderSize + 6] = '\xff';
    huge[Enlighten::kBlockHeaderSize + 7] = '\xff';
    cases.push_back({"huge section", huge});
    for (const Case& c : cases)
    {
        s_Names.clear();
        BytesStream stream(c.bytes);
        EXPECT_EQ(Enlighten::ReadRadSystemCoreFromStream(stream, Enlighten::kAllSections), nullptr) << c.what;
        // Header and size problems are found before the block is allocated.
        if (std::string(c.what) != "albedo width" && std::string(c.what) != "output height")
        {
            EXPECT_TRUE(s_Names.empty()) << c.what;
        }
    }
}

TEST_F(Blocks, EachReaderTakesOnlyItsKind)
{
    const Geo::GeoGuid guid{1, 2};
    using Reader = Enlighten::RuntimeBlock* (*)(Geo::IGeoStream&);
    // The readers differ in parameters and return type, so captureless lambdas bring them to one
    // function pointer type.
    struct Case
    {
        uint32_t kind;
        Reader read;
    } readers[] = {
        {Enlighten::kBlockInputWorkspace,
         [](Geo::IGeoStream& s) -> Enlighten::RuntimeBlock* { return Enlighten::ReadInputWorkspaceFromStream(s, ~0u); }},
        {Enlighten::kBlockVisibility,
         [](Geo::IGeoStream& s) -> Enlighten::RuntimeBlock* { return Enlighten::ReadPrecomputedVisibilityFromStream(s); }},
        {Enlighten::kBlockAlbedoWorkspace,
         [](Geo::IGeoStream& s) -> Enlighten::RuntimeBlock* { return Enlighten::ReadTextureAlbedoWorkspaceFromStream(s, ~0u); }},
        {Enlighten::kBlockSystemCore,
         [](Geo::IGeoStream& s) -> Enlighten::RuntimeBlock* { return Enlighten::ReadRadSystemCoreFromStream(s, ~0u); }},
        {Enlighten::kBlockProbeSetCore,
         [](Geo::IGeoStream& s) -> Enlighten::RuntimeBlock* { return Enlighten::ReadRadProbeSetCoreFromStream(s, ~0u); }},
    };
    // All 25 pairs of reader and written kind are tried; the 5 matching ones must give a block and
    // the other 20 null.
    for (const Case& reader : readers)
        for (const Case& written : readers)
        {
            BytesStream stream(enlightenfixtures::SimpleBlock(written.kind, guid));
            Enlighten::RuntimeBlock* block = reader.read(stream);
            EXPECT_EQ(block != nullptr, reader.kind == written.kind) << reader.kind << " reading " << written.kind;
            if (block != nullptr)
            {
                EXPECT_EQ(block->kind, reader.kind);
                EXPECT_EQ(block->guid, guid);
            }
            // Reached with null for the mismatched pairs, so ReleaseBlock has to accept null.
            Enlighten::ReleaseBlock(block);
        }
}

TEST_F(Blocks, ProbeSetCoreCarriesItsProbeCount)
{
    BytesStream stream(enlightenfixtures::ProbeSetBlock(Geo::GeoGuid{3, 4}, 7));
    Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCoreFromStream(stream, 255);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Enlighten::GetProbeCount(core), 7);
    EXPECT_EQ(Enlighten::GetProbeCount(nullptr), 0);
    Enlighten::ReleaseProbeSetCore(core);
}
} // namespace
