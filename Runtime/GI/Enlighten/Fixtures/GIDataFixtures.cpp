/*
 * Builds the bytes of GI data files in memory and either writes them to disk or packs them into
 * one archive. A file set is a list of name and content pairs. The system and probe set builders
 * derive both the file name and the GUID inside each block from the same hash, so a lookup by name
 * and the block's own identity agree. The scene builder joins such lists, and both output
 * functions take the list as it stands.
 */
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"

#include <filesystem>
#include <fstream>

#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"

namespace gifixtures
{
namespace
{
Geo::GeoGuid GuidOf(const Hash128& hash) { return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]}; }

// The folder is the first two characters of the hash text, so a hash reading 0f... with extension
// vis lands in 0f/0f....vis.
std::string Name(const Hash128& hash, const std::string& extension)
{
    const VelkaStr hex = Hash128ToString(hash);
    return std::string(hex.substr(0, 2)) + "/" + std::string(hex) + "." + extension;
}

// Writes the low byte first whatever the host's byte order: 258 becomes 02 01 00 00. The cast to
// unsigned keeps the shifts well defined for negative values.
void PutI32(std::string& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((uint32_t(value) >> (8 * i)) & 0xff));
}

Hash128 MakeHash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Hash128(a, b, c, d); }
} // namespace

Hash128 SystemAHash() { return MakeHash(0x3412a70fu, 0x9abcdef0u, 0x13572468u, 0x0badf00du); }
Hash128 SystemBHash() { return MakeHash(0x665544a2u, 0x01020304u, 0x05060708u, 0x090a0b0cu); }
Hash128 ProbeSetHash() { return MakeHash(0x000000c7u, 0xfeedfaceu, 0x11111111u, 0x22222222u); }

// The size fields come from width and height, but the payload follows texelsHeld alone, so the two
// can disagree on purpose. A full 4 x 4 texture takes 8 + 64 = 72 bytes; with 15 texels held it
// takes 68 and still declares 4 x 4.
std::string NormalTextureBytes(int32_t width, int32_t height, int32_t texelsHeld)
{
    std::string out;
    PutI32(out, width);
    PutI32(out, height);
    for (int32_t i = 0; i < texelsHeld; ++i)
        for (int c = 0; c < 4; ++c)
            out.push_back(char((i * 4 + c) & 0xff));
    return out;
}

std::string ChartMapBytes(int32_t width, int32_t height)
{
    std::string out;
    PutI32(out, width);
    PutI32(out, height);
    // Chart numbers cycle 0, 1, 2 in row order, four bytes each.
    for (int32_t i = 0; i < width * height; ++i)
        PutI32(out, i % 3);
    return out;
}

Files SystemFiles(const SystemLayout& layout)
{
    using namespace enlightenfixtures;
    const Geo::GeoGuid guid = GuidOf(layout.hash);
    Files files;
    files.push_back({Name(layout.hash, "iws.sse"), SimpleBlock(Enlighten::kBlockInputWorkspace, guid)});
    files.push_back({Name(layout.hash, "vis"), SimpleBlock(Enlighten::kBlockVisibility, guid)});
    files.push_back({Name(layout.hash, "taw"), SimpleBlock(Enlighten::kBlockAlbedoWorkspace, guid)});
    files.push_back({Name(layout.hash, "rsc.sse"),
                     SystemCoreBlock(guid, layout.outputWidth, layout.outputHeight, layout.albedoWidth, layout.albedoHeight)});
    const int texels = layout.outputWidth * layout.outputHeight;
    files.push_back({Name(layout.hash, "rnt"),
                     NormalTextureBytes(layout.outputWidth, layout.outputHeight, layout.shortNormalTexture ? texels - 1 : texels)});
    // The chart map has the albedo size, while the normal texture above has the output size.
    if (layout.withChartMap)
        files.push_back({Name(layout.hash, "ecm"), ChartMapBytes(layout.albedoWidth, layout.albedoHeight)});
    return files;
}

Files ProbeSetFiles(const Hash128& hash, int probeCount)
{
    return {{Name(hash, "rpc.sse"), enlightenfixtures::ProbeSetBlock(GuidOf(hash), probeCount)}};
}

Files SceneFiles(bool shortNormalTextureA)
{
    SystemLayout a;
    a.hash = SystemAHash();
    a.shortNormalTexture = shortNormalTextureA;
    // B's sizes differ from A's defaults, so mixing up the two systems' data shows in the
    // dimensions.
    SystemLayout b;
    b.hash = SystemBHash();
    b.outputWidth = 2;
    b.outputHeight = 2;
    b.albedoWidth = 2;
    b.albedoHeight = 2;
    Files files = SystemFiles(a);
    for (auto& file : SystemFiles(b))
        files.push_back(file);
    for (auto& file : ProbeSetFiles(ProbeSetHash(), 3))
        files.push_back(file);
    return files;
}

bool WriteFiles(const std::string& folder, const Files& files)
{
    for (const auto& [name, bytes] : files)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code error;
        // The error code overload keeps this from throwing; a folder that could not be made shows
        // up when the stream fails to open.
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    return true;
}

std::string ArchiveWithFiles(const Files& files, const std::string& prefix)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // The prefix is joined as plain text, so it must bring its own trailing slash.
    for (const auto& [name, bytes] : files)
        entries.push_back({prefix + name, bytes});
    return archivefixtures::WriteVelkaFS(archivefixtures::MakeStream(entries), archivefixtures::FSOptions{});
}
} // namespace gifixtures
