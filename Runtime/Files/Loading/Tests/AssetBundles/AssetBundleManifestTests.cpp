// The manifest read from a fixture file (maps stored out of order, a cycle
// a <-> b, a dependency index without a name, a name stored upper-case) and
// its queries, which never change it.
#include "Runtime/Files/Loading/Tests/AssetBundles/AssetBundleTestSupport.h"

namespace bundletest
{

namespace
{
AssetBundleInfo Info(Hash128 hash, std::vector<SInt32> dependencies)
{
    AssetBundleInfo info;
    info.AssetBundleHash = hash;
    info.AssetBundleDependencies = std::move(dependencies);
    return info;
}

// Index 4, "B", has a name but no info, and differs from index 1 only in case. Index 5 appears
// only as a dependency of c. The entries are deliberately out of order, so sorted results must
// come from reading or querying.
StoredManifest TestManifest()
{
    StoredManifest manifest;
    manifest.names = {{2, "textures/common"}, {0, "a"}, {4, "B"}, {1, "b"}, {3, "c"}};
    manifest.withVariant = {3, 2};
    manifest.infos = {{3, Info(Hash128(3, 3, 3, 3), {5})},
                      {1, Info(Hash128(1, 1, 1, 1), {0})},
                      {0, Info(Hash128(0, 0, 0, 7), {3, 1})},
                      {2, Info(Hash128(2, 2, 2, 2), {})}};
    return manifest;
}

class AssetBundleManifestTest : public AssetBundleTest
{
protected:
    AssetBundleManifest* ReadManifest(bool typeTrees, bool bigEndian)
    {
        SerializedFileDescription d;
        d.typeTrees = typeTrees;
        d.bigEndian = bigEndian;
        AddStoredManifest(d, 1, TestManifest());
        // The counter gives each manifest its own file, manifest0, manifest1 and so on, so a later
        // variant cannot be answered from an earlier file.
        const std::string path = Write("manifest" + std::to_string(m_Files++) + ".assets", d);
        return dynamic_cast<AssetBundleManifest*>(ReadObjectFromPersistentManager(IDOf(path, 1)));
    }
    int m_Files = 0;
};
} // namespace

TEST_F(AssetBundleManifestTest, AnswersItsQueriesWithoutChangingItself)
{
    // Runs all four combinations of type trees and byte order; the answers must be the same in
    // each.
    for (bool typeTrees : {true, false})
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "type trees" : "no type trees") + (bigEndian ? ", big-endian" : ""));
            AssetBundleManifest* manifest = ReadManifest(typeTrees, bigEndian);
            ASSERT_NE(manifest, nullptr);
            EXPECT_EQ(manifest->GetHideFlags(), 61);
            // Read sorted by index whatever the stored order.
            std::vector<SInt32> indices;
            for (const auto& entry : manifest->AssetBundleNames)
                indices.push_back(entry.first);
            EXPECT_EQ(indices, (std::vector<SInt32>{0, 1, 2, 3, 4}));

            struct Index
            {
                const char* name;
                int index;
            };
            // The name asked for is lower-cased and its backslashes become slashes before the
            // search, but stored names stay as they are. So "B" finds "b" at index 1, and the
            // stored "B" at 4 cannot be reached by name.
            const Index lookups[] = {{"Textures\\Common", 2}, {"textures/common", 2}, {"A", 0}, {"B", 1}, {"missing", -1}, {"", -1}};
            for (const Index& c : lookups)
                EXPECT_EQ(manifest->GetAssetBundleIndex(c.name), c.index) << c.name;

            // Byte order puts the upper-case "B" before the lower-case names.
            const Strings all{"B", "a", "b", "c", "textures/common"};
            EXPECT_EQ(ToStrings(manifest->GetAllAssetBundles()), all);
            EXPECT_EQ(ToStrings(manifest->GetAllAssetBundlesWithVariant()), (Strings{"c", "textures/common"}));
            EXPECT_EQ(manifest->GetAssetBundleHash("A"), Hash128(0, 0, 0, 7));

            struct Dependencies
            {
                const char* name;
                Strings direct;
                Strings every;
            };
            // Results are sorted by name, so the stored {3, 1} of a comes back as b, c. The full
            // set follows every link once: from a it reaches b and c, back to a through b, and the
            // unnamed index 5 through c, which shows as an empty string.
            const Dependencies dependencies[] = {
                // a -> c, b; b -> a (a cycle); c -> 5, which has no name.
                {"a", {"b", "c"}, {"", "a", "b", "c"}},
                {"b", {"a"}, {"", "a", "b", "c"}},
                {"c", {""}, {""}},
                {"textures/common", {}, {}},
                {"missing", {}, {}},
            };
            // Asking for the dependencies of an unknown bundle is silent and gives nothing; only
            // the hash query further down logs a warning.
            LogCapture log;
            for (const Dependencies& c : dependencies)
            {
                EXPECT_EQ(ToStrings(manifest->GetDirectDependencies(c.name)), c.direct) << c.name;
                EXPECT_EQ(ToStrings(manifest->GetAllDependencies(c.name)), c.every) << c.name;
            }
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(manifest->GetAssetBundleHash("Missing"), Hash128());
            EXPECT_EQ(log.Messages(LogType_Warning),
                      (Strings{"AssetBundle with name \"Missing\" doesn't exist in the AssetBundleManifest."}));
            // Nothing was inserted by the queries.
            EXPECT_EQ(ToStrings(manifest->GetAllAssetBundles()), all);
            EXPECT_EQ(manifest->AssetBundleInfos.size(), 4u);
            DestroyObjectByInstanceID(manifest->GetInstanceID());
        }
    }
}

// Without a cycle the bundle asked about is not part of its own result: a gives b and c, while the
// direct query stops at b. The manifest is filled in memory, with names and infos already in index
// order.
TEST_F(AssetBundleManifestTest, AChainIsFollowedToItsEnd)
{
    auto* manifest =
        static_cast<AssetBundleManifest*>(Object::Produce(CLASS_ID(AssetBundleManifest), 0, kMemBaseObject, kObjectCreationLocked));
    manifest->AssetBundleNames.push_back({0, "a"});
    manifest->AssetBundleNames.push_back({1, "b"});
    manifest->AssetBundleNames.push_back({2, "c"});
    manifest->AssetBundleInfos.push_back({0, Info(Hash128(), {1})});
    manifest->AssetBundleInfos.push_back({1, Info(Hash128(), {2})});
    manifest->AssetBundleInfos.push_back({2, Info(Hash128(), {})});
    EXPECT_EQ(ToStrings(manifest->GetDirectDependencies("a")), (Strings{"b"}));
    EXPECT_EQ(ToStrings(manifest->GetAllDependencies("a")), (Strings{"b", "c"}));
    // The end of the chain has an info entry with no dependencies, so the result is empty.
    EXPECT_TRUE(manifest->GetAllDependencies("c").empty());
    DestroyObjectByInstanceID(manifest->GetInstanceID());
}
} // namespace bundletest
