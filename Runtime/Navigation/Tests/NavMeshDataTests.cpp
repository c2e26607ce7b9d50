// The NavMeshData asset read back from every file form: tiles converted to
// the machine's byte order (and their conversion errors), parameters,
// heightmap records, height meshes and auto links as stored.
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Gives the bytes a tile must have after loading, by writing the same description and polygons
// again in the machine's own order. The description is copied first, so the stored tile keeps its
// byte order for the file writer.
std::vector<unsigned char> NativeTile(const StoredNavTile& tile)
{
    NavTileDesc desc = tile.desc;
    desc.foreignByteOrder = false;
    return WriteNavMeshTile(desc, tile.soup);
}
} // namespace

TEST_F(NavMeshDataTest, EveryFormReadsBackWithNativeTiles)
{
    StoredNavMeshData stored = MakeStoredFloorNavMesh(2, 1, 2.0f, 2);
    stored.name = "Level";
    stored.tiles.push_back(StoredNavTile{{}, {}, true, {}}); // an empty record
    // The order matches the array read back below: tile size, walkable height, radius, climb, cell
    // size.
    const float params[5] = {2.0f, 1.8f, 0.3f, 0.45f, 0.125f};
    std::memcpy(stored.params, params, sizeof(params));
    stored.heightmaps.push_back({{10.0f, -2.0f, 5.0f}, 0, 0});
    stored.heightMeshes.push_back(MakeStoredBumpyHeightMesh(3, 0.5f, true, 2));
    stored.heightMeshes.push_back(MakeStoredBumpyHeightMesh(2, 1.0f, false));
    stored.links.push_back({{0.5f, 0.0f, 0.5f}, {3.5f, 0.0f, 1.5f}, 0.25f, 7, 2, 1});
    // 0xfffe is 65534, which would come back as -2 from a signed 16-bit field, so this link also
    // checks that the type is read as unsigned. Its area, 31, is the last index of the area table.
    stored.links.push_back({{1.0f, 0.1f, 1.0f}, {2.5f, -0.2f, 0.5f}, 1.5f, 0xfffe, 31, 0});
    // One stored asset is written in every form, so a single set of expected values serves them
    // all, and a difference can only come from the form.
    for (const NavFileForm& form : kNavFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        LogCapture log;
        NavMeshData* data = Load(MakeNavMeshDataFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_STREQ(data->GetName(), "Level");
        ASSERT_EQ(data->GetNavMeshTiles().size(), 3u);
        // Only the first two tiles were built from polygons and can be written again for
        // comparison; the empty record at index 2 is checked on its own below.
        for (size_t t = 0; t < 2; ++t)
        {
            const std::vector<unsigned char> native = NativeTile(stored.tiles[t]);
            const auto& bytes = data->GetNavMeshTiles()[t].m_MeshData;
            // The sizes must agree before the memcmp, which would otherwise read past the end of
            // the shorter block.
            ASSERT_EQ(bytes.size(), native.size());
            EXPECT_EQ(std::memcmp(bytes.data(), native.data(), native.size()), 0) << "tile " << t;
            // The header is copied out to a local, so reading its fields does not depend on how
            // the byte block is aligned.
            NavMeshTileHeader header;
            std::memcpy(&header, bytes.data(), sizeof(header));
            EXPECT_EQ(header.magic, 0x444E4156u);
            EXPECT_EQ(header.version, 16);
            // The block holds 4-byte values, so code that reads it in place through a pointer
            // needs it to start on a multiple of 4.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 4, 0u);
        }
        EXPECT_TRUE(data->GetNavMeshTiles()[2].m_MeshData.empty());
        const NavMeshParams& p = data->GetNavMeshParams();
        const float read[5] = {p.tileSize, p.walkableHeight, p.walkableRadius, p.walkableClimb, p.cellSize};
        // Compared bit for bit: a value such as 0.3, which has no exact binary form, must come
        // back with the very same bits.
        EXPECT_EQ(std::memcmp(read, params, sizeof(read)), 0);
        ASSERT_EQ(data->GetHeightmaps().size(), 1u);
        EXPECT_EQ(data->GetHeightmaps()[0].position.x, 10.0f);
        EXPECT_EQ(data->GetHeightmaps()[0].position.y, -2.0f);
        EXPECT_EQ(data->GetHeightmaps()[0].position.z, 5.0f);
        // The terrain reference was stored as zeros and must resolve to no object, not to some
        // instance of the loaded file.
        EXPECT_EQ(data->GetHeightmaps()[0].terrainData.GetInstanceID(), 0);
        ASSERT_EQ(data->GetHeightMeshes().size(), 2u);
        for (size_t m = 0; m < 2; ++m)
        {
            const StoredHeightMesh& want = stored.heightMeshes[m];
            const HeightMeshData& got = data->GetHeightMeshes()[m];
            ASSERT_EQ(got.m_Vertices.size(), want.vertices.size());
            for (size_t v = 0; v < want.vertices.size(); ++v)
                EXPECT_TRUE(got.m_Vertices[v].x == want.vertices[v].x && got.m_Vertices[v].y == want.vertices[v].y &&
                            got.m_Vertices[v].z == want.vertices[v].z)
                    << "vertex " << v;
            // The loaded indices are copied into a vector of the stored type, because the two
            // containers need not be the same type to be compared by value.
            EXPECT_EQ(std::vector<int32_t>(got.m_Indices.begin(), got.m_Indices.end()), want.indices);
            EXPECT_EQ(got.m_Center.y, want.center.y);
            EXPECT_EQ(got.m_Extent.x, want.extent.x);
            ASSERT_EQ(got.m_Nodes.size(), want.nodes.size());
            for (size_t n = 0; n < want.nodes.size(); ++n)
            {
                EXPECT_EQ(got.m_Nodes[n].i, want.nodes[n].i);
                EXPECT_EQ(got.m_Nodes[n].n, want.nodes[n].n);
                EXPECT_EQ(got.m_Nodes[n].min.y, want.nodes[n].min.y);
                EXPECT_EQ(got.m_Nodes[n].max.z, want.nodes[n].max.z);
            }
        }
        // Without this the node loop above could pass by comparing nothing, as two empty lists
        // have equal sizes.
        EXPECT_FALSE(data->GetHeightMeshes()[0].m_Nodes.empty());
        ASSERT_EQ(data->GetOffMeshLinks().size(), 2u);
        for (size_t l = 0; l < 2; ++l)
        {
            const StoredAutoLink& want = stored.links[l];
            const AutoOffMeshLinkData& got = data->GetOffMeshLinks()[l];
            EXPECT_EQ(got.m_Start.x, want.start.x);
            EXPECT_EQ(got.m_End.z, want.end.z);
            EXPECT_EQ(got.m_End.y, want.end.y);
            EXPECT_EQ(got.m_Radius, want.radius);
            EXPECT_EQ(got.m_LinkType, want.linkType);
            EXPECT_EQ(got.m_Area, want.area);
            EXPECT_EQ(got.m_LinkDirection, want.direction);
        }
    }
}

TEST_F(NavMeshDataTest, TilesThatCannotBeConvertedAreLoggedAndKeptAsRead)
{
    NavTileDesc desc;
    const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(1, 1, 1.0f, 1);
    std::vector<unsigned char> badMagic = WriteNavMeshTile(desc, soup);
    // Taken before the magic is damaged on the next line; it serves later as the expected header
    // of a tile whose header alone was converted.
    const std::vector<unsigned char> nativeHeader(badMagic.begin(), badMagic.begin() + sizeof(NavMeshTileHeader));
    // An exclusive or with a nonzero value always changes the byte, so the magic is certain to be
    // wrong.
    badMagic[0] ^= 0x5a;
    desc.foreignByteOrder = true;
    std::vector<unsigned char> cut = WriteNavMeshTile(desc, soup);
    // Dropping the last four bytes leaves the header whole and valid, but the sizes that follow
    // from its counts no longer add up to the block's length. The header step therefore succeeds
    // and the data step fails.
    cut.resize(cut.size() - 4);
    const std::vector<unsigned char> shortTile(40, 0);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool bigEndian;
        const char* error; // none: read without a message
        // The header converted before the rest was refused.
        bool headerConverted;
    };
    // The first and last cases hold the same bytes and differ only in the file's byte order. The
    // magic is checked as part of the conversion, so a file already in the machine's order loads
    // the bad tile without a word. The two error texts tell which step refused the block: the
    // header, or the data after it.
    const Case cases[] = {
        {"a bad magic read swapped", badMagic, true, "!dtNavMeshHeaderSwapEndian (&data[0])", false},
        {"a block shorter than a header read swapped", shortTile, true, "!dtNavMeshHeaderSwapEndian (&data[0])", false},
        {"counts that do not match the size read swapped", cut, true, "!dtNavMeshDataSwapEndian (&data[0], data.size ())", true},
        {"a bad magic read natively", badMagic, false, nullptr, false},
    };
    for (const Case& c : cases)
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.name << " trees " << typeTrees);
            StoredNavMeshData stored;
            stored.tiles.push_back(StoredNavTile{{}, {}, true, c.bytes});
            // The same bad tile is stored twice, so that a failure on the first must not keep the
            // second from being read.
            stored.tiles.push_back(StoredNavTile{{}, {}, true, c.bytes});
            LogCapture log;
            NavMeshData* data = Load(MakeNavMeshDataFile(stored, c.bigEndian, typeTrees));
            ASSERT_NE(data, nullptr);
            // One message per tile is expected, hence two copies of the text.
            if (c.error != nullptr)
                EXPECT_EQ(log.Messages(), std::vector<std::string>(2, c.error));
            else
                EXPECT_TRUE(log.Messages().empty());
            ASSERT_EQ(data->GetNavMeshTiles().size(), 2u);
            // The second tile is the one compared, as it is reached only after the first has
            // failed.
            const auto& bytes = data->GetNavMeshTiles()[1].m_MeshData;
            std::vector<unsigned char> expected = c.bytes;
            // The header is converted in place before the rest is refused, and this is not undone.
            // The block kept is then a mix: a header in the machine's order followed by data still
            // in the file's order. In the other cases the bytes stay exactly as stored.
            if (c.headerConverted)
                std::copy(nativeHeader.begin(), nativeHeader.end(), expected.begin());
            EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.end()), expected);
        }
}

TEST_F(NavMeshDataTest, ANewAssetIsEmpty)
{
    auto* data = static_cast<NavMeshData*>(Object::Produce(CLASS_ID(NavMeshData), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(data, nullptr);
    // The empty lists and zero parameters checked below are the state after Reset, with no file
    // involved.
    data->Reset();
    EXPECT_TRUE(data->GetNavMeshTiles().empty() && data->GetHeightmaps().empty() && data->GetHeightMeshes().empty() &&
                data->GetOffMeshLinks().empty());
    const NavMeshParams& p = data->GetNavMeshParams();
    EXPECT_TRUE(p.tileSize == 0.0f && p.walkableHeight == 0.0f && p.walkableRadius == 0.0f && p.walkableClimb == 0.0f &&
                p.cellSize == 0.0f);
    DestroySingleObject(data);
}
