/*
 * Checks that wiring the player fills its hook tables as promised and that unwiring restores them.
 * The first tests compare snapshots, which hold the bytes of the tables as they were when the
 * snapshot was made, and check the row lists the libraries install from. Later tests fetch
 * function pointers from the wired tables and call them, to show that the right code sits behind
 * an entry. The tables are shared by the whole process, so a test that installs the hooks also
 * uninstalls them, either itself or through its fixture's TearDown.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Terrain/Wind/WindZoneBindings.h"
#include "Runtime/Textures/RenderTexture.h"

#include VELKA_BUILT_LIBRARIES_HEADER

namespace
{
// Every entry of every table that is not as the wiring promises: filled by
// a built library, or reserved for a subsystem this player does not include
// and left empty.
std::vector<std::string> WiringProblems(const PlayerHookTablesSnapshot& snapshot)
{
    std::vector<std::string> problems;
    for (const HookTableView& view : snapshot.GetViews())
        for (size_t i = 0; i < view.entryCount; ++i)
        {
            const HookEntry& entry = view.entries[i];
            const bool filled = IsHookEntryFilled(view, entry);
            const std::string name = std::string(view.name) + "." + entry.name;
            // An entry passes in two states: filled with no reservation, or reserved and empty.
            // The other two combinations are reported, so an entry yields at most one problem.
            if (entry.reserved == nullptr && !filled)
                problems.push_back(name + " is empty and reserved for no subsystem");
            if (entry.reserved != nullptr && filled)
                problems.push_back(name + " is reserved for " + entry.reserved + " but filled");
        }
    return problems;
}

// The names of the entries whose bytes differ between two snapshots.
std::vector<std::string> ChangedEntries(const PlayerHookTablesSnapshot& before, const PlayerHookTablesSnapshot& after)
{
    std::vector<std::string> changed;
    // Tables are paired by index and entries are taken from the first snapshot alone. This needs
    // both snapshots to list the same tables in the same order with the same layout.
    for (size_t t = 0; t < before.GetViews().size(); ++t)
    {
        const HookTableView& a = before.GetViews()[t];
        const HookTableView& b = after.GetViews()[t];
        for (size_t i = 0; i < a.entryCount; ++i)
        {
            const HookEntry& entry = a.entries[i];
            const char* bytesA = static_cast<const char*>(a.table) + entry.offset;
            const char* bytesB = static_cast<const char*>(b.table) + entry.offset;
            // Comparing the raw bytes at the entry's offset works for function pointers of
            // different signatures without knowing their types. Two null entries compare equal,
            // and so does an entry refilled with the same function.
            if (std::memcmp(bytesA, bytesB, entry.size) != 0)
                changed.push_back(std::string(a.name) + "." + entry.name);
        }
    }
    return changed;
}
} // namespace

TEST(PlayerWiring, EveryEntryIsFilledOrReservedOnceThePlayerIsWired)
{
    const PlayerHookTablesSnapshot unwired;
    // The control for the real check below: if WiringProblems could not see an empty entry, the
    // later comparison with an empty list would pass whatever the wiring did.
    EXPECT_FALSE(WiringProblems(unwired).empty()) << "the check finds nothing even before the wiring";

    InstallPlayerHooks();
    const PlayerHookTablesSnapshot wired;
    // The snapshot keeps its own bytes, so the hooks can come off before the results are examined
    // and a failing check does not leave the tables wired for the next test.
    UninstallPlayerHooks();
    EXPECT_EQ(WiringProblems(wired), std::vector<std::string>{});

    // Every reservation names a subsystem of the unbuilt list.
    for (const HookTableView& view : wired.GetViews())
        for (size_t i = 0; i < view.entryCount; ++i)
        {
            const char* reserved = view.entries[i].reserved;
            if (reserved == nullptr)
                continue;
            // The names are compared as text, because equal string literals from different source
            // files need not share an address.
            const bool listed = std::find_if(std::begin(kUnbuiltSubsystemNames), std::end(kUnbuiltSubsystemNames), [&](const char* name) {
                                    return std::strcmp(name, reserved) == 0;
                                }) != std::end(kUnbuiltSubsystemNames);
            EXPECT_TRUE(listed) << view.name << "." << view.entries[i].name << " is reserved for \"" << reserved
                                << "\", which the unbuilt list does not hold";
        }

    // Every table the check walks has entries, and each entry is listed once.
    for (const HookTableView& view : wired.GetViews())
    {
        EXPECT_GT(view.entryCount, 0u) << view.name;
        // Starting j at i + 1 compares each pair once and never an entry with itself: three
        // entries give the pairs 0-1, 0-2 and 1-2.
        for (size_t i = 0; i < view.entryCount; ++i)
            for (size_t j = i + 1; j < view.entryCount; ++j)
                EXPECT_STRNE(view.entries[i].name, view.entries[j].name) << view.name;
    }
}

// A reservation waits for a library that does not exist yet: once the
// library a listed subsystem names is built, its entries are the library's
// to fill (the configuration refuses that state too; this says which
// entries).
TEST(PlayerWiring, NoEntryIsReservedForASubsystemWhoseLibraryIsBuilt)
{
    // A list that came out nearly empty would make the lookup answer false for almost everything,
    // and the test would then pass without checking anything.
    ASSERT_GT(std::size(kBuiltEngineLibraries), 10u);
    const auto built = [](const char* library) {
        return std::find_if(std::begin(kBuiltEngineLibraries), std::end(kBuiltEngineLibraries),
                            [&](const char* name) { return std::strcmp(name, library) == 0; }) != std::end(kBuiltEngineLibraries);
    };
    // Two libraries that must be present prove that the lookup matches the spelling used in the
    // list, before its negative answers are relied on.
    ASSERT_TRUE(built("VelkaCore") && built("VelkaPlayerShell"));
    // The two arrays are parallel: index s below takes the subsystem's name from one and its
    // library from the other, so a difference in length would pair them wrongly or read past the
    // end.
    static_assert(std::size(kUnbuiltSubsystemLibraries) == std::size(kUnbuiltSubsystemNames));
    std::vector<std::string> stale;
    // No wiring is needed here, since only the reservation text of each entry is read and not
    // whether the entry is filled.
    const PlayerHookTablesSnapshot snapshot;
    for (const HookTableView& view : snapshot.GetViews())
        for (size_t i = 0; i < view.entryCount; ++i)
        {
            const char* reserved = view.entries[i].reserved;
            if (reserved == nullptr)
                continue;
            // The search does not stop at the first match, so a subsystem that is listed with
            // several libraries is reported for each of them that is built.
            for (size_t s = 0; s < std::size(kUnbuiltSubsystemNames); ++s)
                if (std::strcmp(kUnbuiltSubsystemNames[s], reserved) == 0 && built(kUnbuiltSubsystemLibraries[s]))
                    stale.push_back(std::string(view.name) + "." + view.entries[i].name + " (" + kUnbuiltSubsystemLibraries[s] + ")");
        }
    EXPECT_EQ(stale, std::vector<std::string>{});
}

TEST(PlayerWiring, InstallingTwiceAndUninstallingTwiceLeaveTheTablesAsTheyWere)
{
    const PlayerHookTablesSnapshot before;
    InstallPlayerHooks();
    const PlayerHookTablesSnapshot once;
    InstallPlayerHooks();
    const PlayerHookTablesSnapshot twice;
    // A second installation must write the same values again. A hook that saved the previous value
    // and chained to it, for example, would show up here as a changed entry.
    EXPECT_EQ(ChangedEntries(once, twice), std::vector<std::string>{});
    // Without this check, an installation that did nothing would satisfy all the comparisons that
    // expect no change.
    EXPECT_FALSE(ChangedEntries(before, once).empty());

    // One uninstall undoes both installations, so installs are not counted. Code that installs
    // twice and uninstalls once ends with unwired tables.
    UninstallPlayerHooks();
    const PlayerHookTablesSnapshot uninstalled;
    EXPECT_EQ(ChangedEntries(before, uninstalled), std::vector<std::string>{});
    UninstallPlayerHooks();
    const PlayerHookTablesSnapshot again;
    EXPECT_EQ(ChangedEntries(before, again), std::vector<std::string>{});
}

TEST(PlayerWiring, TheRealtimeGIManagerComesWithItsLoopSlotAndGoesAtUninstall)
{
    // The test needs an unwired start. A manager left by an earlier test would make the checks
    // after the installation meaningless.
    ASSERT_EQ(GetIEnlighten(), nullptr);
    InstallPlayerHooks();
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    // The cast brings both sides to the interface type, so the comparison still holds if the
    // interface is not at the start of the manager object.
    EXPECT_EQ(GetIEnlighten(), static_cast<IEnlighten*>(EnlightenRuntimeManager::Get()));
    // This stops the test on a null slot, because the next statement calls through the pointer.
    ASSERT_NE(PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate), nullptr);
    // Until a scene's lighting data asks for it there is no runtime: the
    // frame's step returns at once.
    PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate)();
    EXPECT_EQ(EnlightenRuntimeManager::Get()->GetUpdateManager(), nullptr);
    UninstallPlayerHooks();
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
    EXPECT_EQ(GetIEnlighten(), nullptr);
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::RealtimeGIUpdate), nullptr);
}

TEST(PlayerWiring, TheWindComesWithItsClassesCallsAndLoopSlotAndGoesAtUninstall)
{
    // Finds the registration function for a class ID, or null when the class is not listed. The
    // list is fetched at each call, so the same lambda sees the wired state and later the unwired
    // one.
    auto registration = [](int classID) {
        int count = 0;
        const CoreClassRegistration* classes = GetCoreClassRegistrations(count);
        for (int i = 0; i < count; ++i)
            if (classes[i].classID == classID)
                return classes[i].registration;
        // The cast gives this return the same type as the one in the loop; a lambda with a deduced
        // return type does not compile if a plain nullptr is returned here.
        return static_cast<void (*)()>(nullptr);
    };
    int calls = 0;
    InstallPlayerHooks();
    EXPECT_EQ(registration(182), &RegisterClass_WindZone);
    EXPECT_EQ(registration(228), &RegisterClass_SpeedTreeWindAsset);
    const InternalCallTable* const* tables = GetCoreInternalCallTables(kWindZoneCoreSlot, calls);
    // The count must be checked before tables[0] is read, as there may be no table to read when it
    // is zero.
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(tables[0], &kWindZoneBindings);
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::WindZonesUpdate), &SpeedTreeWindManagerFrameUpdate);
    UninstallPlayerHooks();
    EXPECT_EQ(registration(182), nullptr);
    EXPECT_EQ(registration(228), nullptr);
    // The returned pointer is ignored and only the count matters. It still holds 1 from the call
    // above, so the function has to write 0 itself for the next check to pass.
    GetCoreInternalCallTables(kWindZoneCoreSlot, calls);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::WindZonesUpdate), nullptr);
}

TEST(PlayerWiring, NetworkViewsComeWithTheirClassAndStateHooksAndGoAtUninstall)
{
    auto registration = [](int classID) {
        int count = 0;
        const CoreClassRegistration* classes = GetCoreClassRegistrations(count);
        for (int i = 0; i < count; ++i)
            if (classes[i].classID == classID)
                return classes[i].registration;
        return static_cast<void (*)()>(nullptr);
    };
    InstallPlayerHooks();
    EXPECT_EQ(registration(148), &RegisterClass_NetworkView);
    EXPECT_EQ(registration(149), &RegisterClass_NetworkManager);
    EXPECT_EQ(registration(155), &RegisterClass_MasterServerInterface);
    // A copy of the hooks as they are while wired. It keeps its pointers after the uninstall,
    // which is why the checks at the end fetch the hooks again instead of reading this copy.
    const NetworkViewHooks installed = GetNetworkViewHooks();
    EXPECT_NE(installed.getRigidbodyState, nullptr);
    EXPECT_NE(installed.setRigidbodyState, nullptr);
    EXPECT_NE(installed.getAnimationStateCount, nullptr);
    EXPECT_NE(installed.getAnimationStates, nullptr);
    EXPECT_NE(installed.setAnimationStates, nullptr);
    UninstallPlayerHooks();
    EXPECT_EQ(registration(148), nullptr);
    EXPECT_EQ(registration(155), nullptr);
    EXPECT_EQ(GetNetworkViewHooks().getRigidbodyState, nullptr);
    EXPECT_EQ(GetNetworkViewHooks().setAnimationStates, nullptr);
}

namespace
{
// What is wrong with the row lists against the walked tables: a row whose
// table or entry the check does not know, and an entry two libraries fill
// (its value would depend on their order).
std::vector<std::string> RowListProblems(std::span<const PlayerHookRowList> lists, const PlayerHookTablesSnapshot& snapshot)
{
    std::vector<std::string> problems;
    struct Filler
    {
        const char* table;
        size_t offset;
        const char* library;
    };
    // Collects the rows seen so far, so each row is compared with earlier ones only. If list A and
    // then list B fill the same entry, the clash is reported once, on B's row.
    std::vector<Filler> fillers;
    for (const PlayerHookRowList& list : lists)
        for (const HookRow& row : list.rows())
        {
            const std::string name = std::string(list.library) + "'s row " + row.table + "." + row.entry;
            const auto& views = snapshot.GetViews();
            const auto view =
                std::find_if(views.begin(), views.end(), [&](const HookTableView& v) { return std::strcmp(v.name, row.table) == 0; });
            if (view == views.end())
            {
                problems.push_back(name + " names a table the check does not walk");
                // There is no view to search for the entry, so the row is dropped here and takes
                // no part in the check for double filling.
                continue;
            }
            // Name and offset must both match. A row that writes to one field under the name of
            // another is therefore reported, although each of the two exists in the table.
            const HookEntry* entry = std::find_if(view->entries, view->entries + view->entryCount, [&](const HookEntry& e) {
                return e.offset == row.offset && std::strcmp(e.name, row.entry) == 0;
            });
            if (entry == view->entries + view->entryCount)
                problems.push_back(name + " names no entry of the table's list");
            // Clashes are found by table and offset and not by entry name, since the offset
            // decides which bytes are written. Repeated rows from the same library are allowed.
            for (const Filler& other : fillers)
                if (std::strcmp(other.table, row.table) == 0 && other.offset == row.offset && std::strcmp(other.library, list.library) != 0)
                    problems.push_back(name + " is also filled by " + other.library);
            // Added after the scan, so a row is never compared with itself.
            fillers.push_back(Filler{row.table, row.offset, list.library});
        }
    return problems;
}

// The rows whose entry holds, or does not hold, the row's value now.
std::vector<std::string> RowsHolding(std::span<const PlayerHookRowList> lists, bool holding)
{
    std::vector<std::string> rows;
    for (const PlayerHookRowList& list : lists)
        for (const HookRow& row : list.rows())
            if (row.installed() == holding)
                rows.push_back(std::string(list.library) + "'s row " + row.table + "." + row.entry);
    return rows;
}
} // namespace

// Every row of every library's list fills an entry of a walked table, no
// entry is filled by two libraries, and once the player is wired every
// row's value is in place (no later list or step replaced it).
TEST(PlayerWiring, EveryRowFillsAListedEntryThatNoOtherLibraryFills)
{
    const std::span<const PlayerHookRowList> lists = PlayerHookRowLists();
    ASSERT_FALSE(lists.empty());
    // An empty list would pass the other checks unnoticed, as they only look at rows that exist.
    for (const PlayerHookRowList& list : lists)
        EXPECT_FALSE(list.rows().empty()) << list.library;
    // A snapshot of the unwired tables is enough, because RowListProblems uses only table names,
    // entry names and offsets.
    const PlayerHookTablesSnapshot snapshot;
    EXPECT_EQ(RowListProblems(lists, snapshot), std::vector<std::string>{});

    InstallPlayerHooks();
    // The result has to be collected before the uninstall, as afterwards the rows no longer hold
    // their values.
    const std::vector<std::string> replaced = RowsHolding(lists, false);
    UninstallPlayerHooks();
    EXPECT_EQ(replaced, std::vector<std::string>{});
    // After the uninstall no row may still hold its value. This also shows that installed() can
    // answer false, without which the check above would prove nothing.
    EXPECT_EQ(RowsHolding(lists, true), std::vector<std::string>{});
}

// The row lists install lowest library first; a later list may rely on an
// earlier one's entries, so their order is part of the wiring.
TEST(PlayerWiring, TheRowListsKeepTheirOrder)
{
    // The whole sequence is compared, so a list that is added, removed or moved fails the test
    // until this table is changed to match.
    const char* const expected[] = {
        "Scene",
        "LegacyWebStreams",
        "Network",
        "GfxDevice",
        "GfxDeviceOpenGL",
        "GfxDeviceGL",
        "Shaders",
        "Meshes",
        "Textures",
        "Procedural",
        "Camera",
        "DirectorPlayer",
        "AnimationDirector",
        "Lighting",
        "GIEnlighten",
        "Mono",
        "GUIElements",
        "CullingGroupScripting",
        "SceneManagement",
        "Physics",
        "Physics2D",
        "Sprites",
        "Terrain",
        "Particles",
        "UI",
        "VR",
        "Text",
        "FilesEngine",
        "SceneReplacement",
        "PlayerShell",
        "Audio",
        "PlayerVR",
        "PlayerPhysics",
        "PlayerText",
        "PlayerAnimation",
        "PlayerUI",
        "PlayerIMGUI",
        "PlayerWebRequest",
        "PlayerNavigation",
        "PlayerParticlesLegacy",
        "PlayerDevices",
        "PlayerMain",
        "NativePlugins",
    };
    std::vector<std::string> names;
    for (const PlayerHookRowList& list : PlayerHookRowLists())
        names.push_back(list.library);
    // Both sides are turned into strings so that the comparison is by text and not by pointer.
    EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

namespace
{
// Runs each test with the player's hooks installed on top of the frame test's set-up, and takes
// them off again before that set-up is undone.
class PlayerWiringFrameTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        InstallPlayerHooks();
    }
    void TearDown() override
    {
        UninstallPlayerHooks();
        // The capabilities are global and the colour space test changes this one, so it is put
        // back to false for the tests that follow.
        gGraphicsCaps.hasSRGBReadWrite = false;
        PlayerFrameTest::TearDown();
    }
};
} // namespace

// The settings' linear colour space holds wherever the device reads and
// writes sRGB, both as the settings validate it and as the frame uses it.
TEST_F(PlayerWiringFrameTest, TheLinearColourSpaceHoldsOnADeviceWithSRGB)
{
    PlayerSettings* settings = AddPlayerSettings();
    settings->m_ActiveColorSpace = kLinearColorSpace;
    struct Case
    {
        bool device;
        bool srgb;
        int validated;
        int active;
    };
    // Linear needs both a device and sRGB support; lacking either one falls back to gamma. The
    // order matters too: the first case creates the device, the second reuses it and the third
    // removes it.
    const Case cases[] = {
        {true, true, kLinearColorSpace, kLinearColorSpace},
        {true, false, kGammaColorSpace, kGammaColorSpace},
        {false, true, kGammaColorSpace, kGammaColorSpace},
    };
    for (const Case& c : cases)
    {
        if (c.device && !IsGfxDeviceCreated())
            InstallDevice();
        if (!c.device)
            SetGfxDevice(nullptr);
        // Set after the device has been changed, so that the case's value is the one in force
        // whatever that step did to the capabilities.
        gGraphicsCaps.hasSRGBReadWrite = c.srgb;
        EXPECT_EQ(settings->GetValidatedColorSpace(), c.validated) << c.device << c.srgb;
        EXPECT_EQ(GetActiveColorSpace(), c.active) << c.device << c.srgb;
    }
}

namespace
{
class PlayerWiringEntriesTest : public PlayerWiringFrameTest
{
protected:
    // The class list is filled in the constructor because the test framework runs SetUp only after
    // construction, so the list is complete by the time the base fixture's SetUp starts.
    PlayerWiringEntriesTest()
    {
        m_ExtraClasses = {&RegisterClass_Texture, &RegisterClass_RenderTexture, &Velka::RegisterClass_Material, &RegisterClass_Shader};
    }
};
} // namespace

// The entries once left reserved for libraries this player has, as the
// wired player runs them.
TEST_F(PlayerWiringEntriesTest, GraphicsStartUpMakesTheShaderTables)
{
    // Tables left by an earlier test would make the final check pass without the hook doing
    // anything, so they are removed first and the assertion confirms that tag 1 has no name.
    Corvex::CleanupShaderTagMap();
    ASSERT_STREQ(Corvex::ShaderTagIDToString(1), "<unknown tag>");
    const auto initialize = GetEngineDataHooks().initializeShaderTables;
    ASSERT_NE(initialize, nullptr);
    initialize();
    EXPECT_STRNE(Corvex::ShaderTagIDToString(1), "<unknown tag>");
}

TEST_F(PlayerWiringEntriesTest, TheEngineCleanupDeletesTheBatchBuffersAndClearsEveryMaterialsProperties)
{
    InstallDevice();
    // Called for its side effect: the dynamic buffer comes into being on this request, which gives
    // the clean-up something to delete.
    GetGfxDevice().GetDynamicVBO();
    ASSERT_TRUE(GetGfxDevice().HasDynamicVBO());
    const auto deleteBuffers = GetEngineDataHooks().deleteSharedVertexBuffers;
    ASSERT_NE(deleteBuffers, nullptr);
    deleteBuffers();
    EXPECT_FALSE(GetGfxDevice().HasDynamicVBO());

    // A value neither a shader nor the saved sheet holds lives in the
    // run-time sheet only, which the clean-up clears. The names exist first:
    // an earlier test may have cleaned them up, and a name made before they
    // exist is queued, which this one would outlive.
    Corvex::InitializePropertyNames();
    auto* material = static_cast<Velka::Material*>(Produce(21));
    const Corvex::FastPropertyName name("_RunTimeOnly");
    material->SetFloat(name, 3.0f);
    ASSERT_EQ(material->GetFloat(name), 3.0f);
    const auto clearProperties = GetEngineDataHooks().clearMaterialProperties;
    ASSERT_NE(clearProperties, nullptr);
    clearProperties();
    // The property itself must be gone, which is stronger than its value having returned to zero.
    EXPECT_FALSE(material->HasProperty(name));
    DestroySingleObject(material);
}

TEST_F(PlayerWiringEntriesTest, AScreenSwitchReleasesEveryRenderTextureAndASceneLoadResetsTheInput)
{
    InstallDevice();
    // The test overwrites several capabilities, so the whole structure is saved here and put back
    // once the texture has been destroyed.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.npotRenderTextures = 2;
    gGraphicsCaps.maxRenderTextureSize = 2048;
    // Marking every format as supported keeps the creation below from depending on what the test
    // device reports for the texture's format.
    for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
        supported = true;
    auto* texture = static_cast<RenderTexture*>(Produce(CLASS_ID(RenderTexture)));
    texture->SetWidth(8);
    texture->SetHeight(8);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(texture->Create());
    const auto release = GetPlayerShellHooks().subsystems.releaseAllRenderTextures;
    ASSERT_NE(release, nullptr);
    release();
    // Releasing frees what Create made but leaves the object alive, so it can still be queried
    // here and has to be destroyed separately.
    EXPECT_FALSE(texture->IsCreated());
    DestroySingleObject(texture);
    gGraphicsCaps = savedCaps;

    // Events an earlier test of this process left in the queue go too.
    const auto queuedBefore = GetInputEventQueue().GetEventCount();
    InputEvent click;
    click.type = InputEvent::kMouseDown;
    GetInputEventQueue().QueueEvent(click);
    // Counted relative to what was already queued, while the reset must reach zero: with two
    // events left over, the count goes from 2 to 3 and then to 0.
    ASSERT_EQ(GetInputEventQueue().GetEventCount(), queuedBefore + 1);
    const auto resetInput = GetLoadingHooks().resetInput;
    ASSERT_NE(resetInput, nullptr);
    resetInput();
    EXPECT_EQ(GetInputEventQueue().GetEventCount(), 0u);
}

// Cameras see the player's displays: their count and rendering sizes.
TEST_F(PlayerWiringEntriesTest, CamerasSeeTheDisplaysOfTheShell)
{
    ASSERT_TRUE(InitializeDisplays(nullptr));
    const CameraHooks& hooks = GetCameraHooks();
    ASSERT_NE(hooks.getDisplayCount, nullptr);
    ASSERT_NE(hooks.getDisplaySize, nullptr);
    // With a count of one, index 0 is the only valid display. The size query must accept it and
    // refuse index 1, as the last check expects.
    EXPECT_EQ(hooks.getDisplayCount(), 1);
    int width = 0, height = 0;
    ASSERT_TRUE(hooks.getDisplaySize(0, &width, &height));
    EXPECT_EQ(width, GetDisplayInfo(0)->renderingWidth);
    EXPECT_EQ(height, GetDisplayInfo(0)->renderingHeight);
    EXPECT_GT(width, 0);
    EXPECT_FALSE(hooks.getDisplaySize(1, &width, &height));
}

namespace
{
// Adds what skinning needs to the wired frame: the mesh and renderer classes, a renderer scene and
// a job queue. TearDown removes them in the reverse order of their creation.
class PlayerWiringSkinningTest : public PlayerWiringFrameTest
{
protected:
    PlayerWiringSkinningTest()
    {
        m_ExtraClasses = {&RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_SkinnedMeshRenderer, &Velka::RegisterClass_Material,
                          &RegisterClass_Shader};
    }
    void SetUp() override
    {
        PlayerWiringFrameTest::SetUp();
        CreateRendererScene();
        // The processor skins run as jobs, as in the player.
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        DestroyJobQueue();
        DestroyRendererScene();
        PlayerWiringFrameTest::TearDown();
    }
};
} // namespace

// The wired loop's skinning step skins the visible skinned renderers of a
// rendering frame.
TEST_F(PlayerWiringSkinningTest, AFrameOfTheLoopSkinsTheVisibleSkinnedMeshes)
{
    InstallDevice();
    Mesh* mesh = static_cast<Mesh*>(Produce(CLASS_ID(Mesh)));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    // Each of the three vertices gives its full weight of 1 to bone 0, so a single bind pose and a
    // single bone are enough for the whole mesh.
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    Matrix4x4f bind;
    bind.SetIdentity();
    mesh->SetBindposes(&bind, 1);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);

    Velka::GameObject* bone = CreateGameObject("Bone", "Transform", nullptr);
    Velka::GameObject* go = CreateGameObject("Skinned", "Transform", nullptr);
    VelkaStr error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    // The bone list is matched to the bind poses by index, so it holds one bone for the one pose
    // set above.
    dynamic_array<PPtr<Transform>> bones;
    bones.push_back(PPtr<Transform>(bone->QueryComponentTransform()->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->SetQuality(1);
    renderer->SetMesh(mesh);

    struct Case
    {
        bool visible;
        bool render;
        bool skinned;
    };
    // The cases share one renderer and run in order. The skinned case comes last because a buffer
    // made earlier would still be there when a later case expected none. A visible renderer in a
    // frame that does not render is not skinned either.
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.visible) + " " + std::to_string(c.render));
        // Visibility is announced again before each frame that needs it, so a case does not rely
        // on the state the previous frame left.
        if (c.visible)
            renderer->RendererBecameVisible();
        PlayerLoop(true, c.render, nullptr);
        EXPECT_EQ(renderer->GetSkinnedVertexBuffer() != nullptr, c.skinned);
    }
    // The object with the renderer goes first, while the bone and the mesh it refers to still
    // exist.
    DestroyObjectHighLevel(go);
    DestroyObjectHighLevel(bone);
    DestroySingleObject(mesh);
}

// Terrain drawing is built: the camera's terrain entries are the terrain
// module's, reserved for nobody, and its manager answers through them.
TEST(PlayerWiring, TheCamerasTerrainEntriesAreTheTerrainModules)
{
    // Counts the matches, because the loop alone would pass if both entries were renamed or
    // missing from the list.
    int found = 0;
    for (const HookEntry& entry : kCameraHookEntries)
        if (std::strcmp(entry.name, "culling.hasTerrainManager") == 0 || std::strcmp(entry.name, "culling.cullTerrains") == 0)
        {
            ++found;
            EXPECT_EQ(entry.reserved, nullptr) << entry.name;
        }
    EXPECT_EQ(found, 2);
    InstallPlayerHooks();
    // The pointers are copied while the player is wired and stay callable after the uninstall,
    // which clears the table but not this copy.
    const CameraCullingHooks culling = GetCameraHooks().culling;
    UninstallPlayerHooks();
    ASSERT_NE(culling.hasTerrainManager, nullptr);
    ASSERT_NE(culling.cullTerrains, nullptr);
    // The same function answers false, true and false again as the terrain module is set up and
    // cleaned up, so it looks up the manager at each call instead of remembering it from the
    // installation.
    EXPECT_FALSE(culling.hasTerrainManager());
    SetupTerrainModule();
    EXPECT_NE(GetITerrainManager(), nullptr);
    EXPECT_TRUE(culling.hasTerrainManager());
    CleanupTerrainModule();
    EXPECT_FALSE(culling.hasTerrainManager());
}
