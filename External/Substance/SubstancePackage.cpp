// Readers of the layer's package and linked-data formats. Real: the whole
// format check. Fake: the formats are the layer's own (see the header).
#include "External/Substance/SubstancePackage.h"

#include <set>

#include "External/Substance/SubstanceInternal.h"

namespace substance_detail
{
// Serves both the package and the linked-data reader, so a change to the input layout affects both
// formats and must be matched in WriteInputs. On failure `error` is set and `inputs` may be partly
// filled; callers have to drop it.
bool ReadInputs(ByteReader& reader, std::vector<SubstancePackageInput>& inputs, std::string& error)
{
    uint32_t count = 0;
    if (!reader.U32(count))
        return (error = "truncated input count", false);
    // An input takes at least 12 bytes, so a count the bytes cannot hold is refused before it allocates.
    if (count > kSubstanceMaxEntries || size_t(count) * 12 > reader.Left())
        return (error = "input count out of bounds", false);
    inputs.resize(count);
    std::set<uint32_t> uids;
    for (SubstancePackageInput& input : inputs)
    {
        if (!reader.U32(input.uid) || !reader.U32(input.type) || !reader.Name(input.name))
            return (error = "truncated input", false);
        // UIDs must be unique only within this one list. Repeats between graphs are allowed in a
        // package and are resolved when it is pushed to a linker handle.
        if (input.uid == 0 || !uids.insert(input.uid).second)
            return (error = "input UID 0 or used twice", false);
        if (!IsSubstanceInputType(input.type))
            return (error = "unknown input type " + std::to_string(input.type), false);
    }
    return true;
}

void WriteInputs(ByteWriter& writer, const std::vector<SubstancePackageInput>& inputs)
{
    writer.U32(uint32_t(inputs.size()));
    for (const SubstancePackageInput& input : inputs)
    {
        writer.U32(input.uid);
        writer.U32(input.type);
        writer.Name(input.name);
    }
}
} // namespace substance_detail

// Types 6 and 7 are the gap in the accepted range.
bool IsSubstanceInputType(uint32_t type) { return type <= 5 || (type >= 8 && type <= 10); }

// Scalars per input type: types 0 to 3 give 1 to 4, type 4 gives 1, and types 8 to 10 give 2 to 4
// (9 - 6 = 3). Type 5 and unknown types give 0.
int SubstanceInputComponentCount(uint32_t type)
{
    if (type <= 3)
        return int(type) + 1;
    if (type == 4)
        return 1;
    if (type >= 8 && type <= 10)
        return int(type) - 6;
    return 0;
}

namespace
{
// Always returns false, so a reader can store the reason and leave in one statement. The caller
// may pass null when it wants no reason.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Both numbers must match exactly; no other version is read. Input too short to hold the magic
// gets the same error as a wrong magic.
bool ReadMagic(substance_detail::ByteReader& reader, uint32_t magic, uint32_t version, std::string& error)
{
    uint32_t readMagic = 0, readVersion = 0;
    if (!reader.U32(readMagic) || readMagic != magic)
        return (error = "not a package of this layer (magic)", false);
    if (!reader.U32(readVersion) || readVersion != version)
        return (error = "unsupported version", false);
    return true;
}

bool ReadSize(substance_detail::ByteReader& reader, uint16_t& width, uint16_t& height, std::string& error)
{
    if (!reader.U16(width) || !reader.U16(height))
        return (error = "truncated output size", false);
    // Refusing zero and oversized values here bounds the byte count ReadPixels derives from the
    // size, so this has to run before it.
    if (width == 0 || height == 0 || width > kSubstanceMaxOutputSize || height > kSubstanceMaxOutputSize)
        return (error = "output size out of bounds", false);
    return true;
}

// Reads a flag byte, then the pixels if the flag is 1. No length is stored: the size comes from
// width x height x 4, so a 256 x 128 output needs exactly 131072 bytes. With flag 0, `pixels` is
// left untouched.
bool ReadPixels(substance_detail::ByteReader& reader, uint16_t width, uint16_t height, bool& hasPixels, std::vector<uint8_t>& pixels,
                std::string& error)
{
    uint8_t flag = 0;
    if (!reader.U8(flag) || flag > 1)
        return (error = "bad pixel flag", false);
    hasPixels = flag == 1;
    // The cast on the first factor makes the whole product a size_t, not an int.
    if (hasPixels && !reader.Bytes(pixels, size_t(width) * height * 4))
        return (error = "pixels shorter than the output size needs", false);
    return true;
}
} // namespace

// Parses the whole package or fails with the first reason found. The result is cleared at the
// start and filled as parsing goes, so after a failure it can hold some of the graphs and must not
// be used.
bool ReadSubstancePackage(const void* data, size_t size, SubstancePackage& package, std::string* error)
{
    substance_detail::ByteReader reader(data, size);
    std::string why;
    package = {};
    if (!ReadMagic(reader, kSubstancePackageMagic, kSubstancePackageVersion, why))
        return Fail(error, why);
    uint32_t graphCount = 0;
    // The smallest graph takes 12 bytes: an empty name's length, an input count and an output
    // count. Checking the count against the bytes left stops a tiny file from forcing a huge
    // resize.
    if (!reader.U32(graphCount) || graphCount == 0 || graphCount > kSubstanceMaxGraphs || size_t(graphCount) * 12 > reader.Left())
        return Fail(error, "graph count out of bounds");
    package.graphs.resize(graphCount);
    for (SubstancePackageGraph& graph : package.graphs)
    {
        if (!reader.Name(graph.prototypeName))
            return Fail(error, "truncated prototype name");
        if (!substance_detail::ReadInputs(reader, graph.inputs, why))
            return Fail(error, why);
        uint32_t outputCount = 0;
        // At least 9 bytes an output: UID 4, width 2, height 2 and pixel flag 1. A count of 0 is
        // accepted.
        if (!reader.U32(outputCount) || outputCount > kSubstanceMaxEntries || size_t(outputCount) * 9 > reader.Left())
            return Fail(error, "output count out of bounds");
        graph.outputs.resize(outputCount);
        // The set starts with this graph's input UIDs, so an output may not reuse one of them
        // either. It is made anew for each graph.
        std::set<uint32_t> uids;
        for (const SubstancePackageInput& input : graph.inputs)
            uids.insert(input.uid);
        for (SubstancePackageOutput& output : graph.outputs)
        {
            if (!reader.U32(output.uid))
                return Fail(error, "truncated output");
            if (output.uid == 0 || !uids.insert(output.uid).second)
                return Fail(error, "output UID 0 or used twice");
            if (!ReadSize(reader, output.width, output.height, why) ||
                !ReadPixels(reader, output.width, output.height, output.hasPixels, output.pixels, why))
                return Fail(error, why);
        }
    }
    // Leftover bytes mean the counts and the data disagree, so the package is refused even though
    // every field was read.
    if (reader.Left() != 0)
        return Fail(error, "trailing bytes");
    return true;
}

// Writes the block that ReadSubstanceLinkedData takes apart; field order and widths must change in
// both together. Nothing is checked here, so the caller must supply valid values.
std::vector<uint8_t> WriteSubstanceLinkedData(const SubstanceLinkedData& linked)
{
    substance_detail::ByteWriter writer;
    writer.U32(kSubstanceLinkedMagic);
    writer.U32(kSubstanceLinkedVersion);
    substance_detail::WriteInputs(writer, linked.inputs);
    writer.U32(uint32_t(linked.outputs.size()));
    for (const SubstanceLinkedOutput& output : linked.outputs)
    {
        writer.U32(output.uid);
        writer.U16(output.width);
        writer.U16(output.height);
        writer.U8(output.pixelFormat);
        writer.U8(output.mipmaps);
        writer.U8(output.hasPixels ? 1 : 0);
        // No length is written, so `pixels` must hold exactly width x height x 4 bytes, or the
        // reader loses its place in everything that follows.
        if (output.hasPixels)
            writer.Bytes(output.pixels);
    }
    // Result returns a reference to the writer's buffer; the move hands that buffer over where a
    // plain return would copy all the pixels.
    return std::move(writer.Result());
}

bool ReadSubstanceLinkedData(const void* data, size_t size, SubstanceLinkedData& linked, std::string* error)
{
    substance_detail::ByteReader reader(data, size);
    std::string why;
    linked = {};
    // Evaluation stops at the first reader that fails, so `why` holds that one's reason.
    if (!ReadMagic(reader, kSubstanceLinkedMagic, kSubstanceLinkedVersion, why) ||
        !substance_detail::ReadInputs(reader, linked.inputs, why))
        return Fail(error, why);
    uint32_t outputCount = 0;
    // A link can merge outputs of many graphs, hence the limit of entries times graphs. An output
    // takes at least 11 bytes: the package's 9 plus one each for format and mip count.
    if (!reader.U32(outputCount) || outputCount > kSubstanceMaxEntries * kSubstanceMaxGraphs || size_t(outputCount) * 11 > reader.Left())
        return Fail(error, "output count out of bounds");
    linked.outputs.resize(outputCount);
    std::set<uint32_t> uids;
    for (SubstanceLinkedOutput& output : linked.outputs)
    {
        if (!reader.U32(output.uid) || output.uid == 0 || !uids.insert(output.uid).second)
            return Fail(error, "output UID missing, 0 or used twice");
        if (!ReadSize(reader, output.width, output.height, why))
            return Fail(error, why);
        if (!reader.U8(output.pixelFormat) || !reader.U8(output.mipmaps))
            return Fail(error, "truncated output format");
        // These three values equal the linker's own format constants (0, 1 and 0x11), which is why
        // a created output's format byte can be stored unconverted. The mip count is not checked.
        if (output.pixelFormat != kSubstancePixelRGBA8 && output.pixelFormat != kSubstancePixelDXT1 &&
            output.pixelFormat != kSubstancePixelDXT5)
            return Fail(error, "unsupported output format");
        // Pixels are four bytes each here even when the format is DXT1 or DXT5; the format byte
        // does not change how many are read.
        if (!ReadPixels(reader, output.width, output.height, output.hasPixels, output.pixels, why))
            return Fail(error, why);
    }
    if (reader.Left() != 0)
        return Fail(error, "trailing bytes");
    return true;
}
