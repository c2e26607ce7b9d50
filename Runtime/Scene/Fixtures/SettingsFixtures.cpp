#include "Runtime/Scene/Fixtures/SettingsFixtures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

// Row order is the stored order, and each row gives the current name, an older name if there is
// one, the stored kind and whether padding follows. A run of bools is padded once, after its last
// row: "m_MTRendering" and "m_MobileMTRendering" have false, "m_Stereoscopic3D" after them has
// true. Moving or inserting a row changes the layout and also the defaults, which
// StoredPlayerSettings derives from row positions.
const PlayerSettingsField kPlayerSettingsFields[91] = {
    {"AndroidProfiler", nullptr, kStoredBool, true},
    {"defaultScreenOrientation", nullptr, kStoredInt, false},
    {"targetDevice", nullptr, kStoredInt, false},
    {"targetResolution", nullptr, kStoredInt, false},
    {"useOnDemandResources", nullptr, kStoredBool, true},
    {"accelerometerFrequency", nullptr, kStoredInt, true},
    {"companyName", nullptr, kStoredString, false},
    {"productName", nullptr, kStoredString, false},
    {"defaultCursor", nullptr, kStoredTextureRef, false},
    {"cursorHotspot", nullptr, kStoredVector2, false},
    {"m_ShowVelkaSplashScreen", nullptr, kStoredBool, true},
    {"defaultScreenWidth", nullptr, kStoredInt, false},
    {"defaultScreenHeight", nullptr, kStoredInt, false},
    {"defaultScreenWidthWeb", "defaultWebScreenWidth", kStoredInt, false},
    {"defaultScreenHeightWeb", "defaultWebScreenHeight", kStoredInt, false},
    {"m_RenderingPath", nullptr, kStoredInt, false},
    {"m_MobileRenderingPath", nullptr, kStoredInt, false},
    {"m_ActiveColorSpace", nullptr, kStoredInt, false},
    {"m_MTRendering", nullptr, kStoredBool, false},
    {"m_MobileMTRendering", nullptr, kStoredBool, false},
    {"m_Stereoscopic3D", nullptr, kStoredBool, true},
    {"iosShowActivityIndicatorOnLoading", nullptr, kStoredInt, false},
    {"androidShowActivityIndicatorOnLoading", nullptr, kStoredInt, false},
    {"iosAppInBackgroundBehavior", nullptr, kStoredInt, false},
    {"displayResolutionDialog", nullptr, kStoredInt, false},
    {"iosAllowHTTPDownload", nullptr, kStoredBool, false},
    {"allowedAutorotateToPortrait", nullptr, kStoredBool, false},
    {"allowedAutorotateToPortraitUpsideDown", nullptr, kStoredBool, false},
    {"allowedAutorotateToLandscapeRight", nullptr, kStoredBool, false},
    {"allowedAutorotateToLandscapeLeft", nullptr, kStoredBool, false},
    {"useOSAutorotation", nullptr, kStoredBool, false},
    {"use32BitDisplayBuffer", nullptr, kStoredBool, false},
    {"disableDepthAndStencilBuffers", nullptr, kStoredBool, true},
    {"defaultIsFullScreen", nullptr, kStoredBool, false},
    {"defaultIsNativeResolution", nullptr, kStoredBool, false},
    {"runInBackground", nullptr, kStoredBool, false},
    {"captureSingleScreen", nullptr, kStoredBool, false},
    {"Override IPod Music", nullptr, kStoredBool, false},
    {"Prepare IOS For Recording", nullptr, kStoredBool, false},
    {"submitAnalytics", "enableHWStatistics", kStoredBool, false},
    {"usePlayerLog", nullptr, kStoredBool, false},
    {"bakeCollisionMeshes", nullptr, kStoredBool, false},
    {"forceSingleInstance", nullptr, kStoredBool, false},
    {"resizableWindow", nullptr, kStoredBool, false},
    {"reservedPlatformFlag", nullptr, kStoredBool, false},
    {"gpuSkinning", nullptr, kStoredBool, false},
    {"xboxPIXTextureCapture", nullptr, kStoredBool, false},
    {"xboxEnableAvatar", nullptr, kStoredBool, false},
    {"xboxEnableKinect", nullptr, kStoredBool, false},
    {"xboxEnableKinectAutoTracking", nullptr, kStoredBool, false},
    {"xboxEnableFitness", nullptr, kStoredBool, false},
    {"visibleInBackground", nullptr, kStoredBool, true},
    {"macFullscreenMode", nullptr, kStoredInt, false},
    {"d3d9FullscreenMode", nullptr, kStoredInt, false},
    {"d3d11FullscreenMode", nullptr, kStoredInt, true},
    {"xboxSpeechDB", nullptr, kStoredUInt, false},
    {"xboxEnableHeadOrientation", nullptr, kStoredBool, false},
    {"xboxEnableGuest", nullptr, kStoredBool, true},
    {"n3dsDisableStereoscopicView", nullptr, kStoredBool, false},
    {"n3dsEnableSharedListOpt", nullptr, kStoredBool, false},
    {"n3dsIsEulaRequired", nullptr, kStoredBool, true},
    {"n3dsMicrophonePolicy", nullptr, kStoredInt, false},
    {"n3dsFmodLibrary", nullptr, kStoredInt, false},
    {"n3dsVSyncType", nullptr, kStoredInt, false},
    {"n3dsStereoViewType", nullptr, kStoredInt, false},
    {"xboxOneResolution", nullptr, kStoredInt, true},
    {"ps3SplashScreen", nullptr, kStoredTextureRef, false},
    {"videoMemoryForVertexBuffers", nullptr, kStoredInt, false},
    {"psp2PowerMode", nullptr, kStoredInt, false},
    {"psp2AcquireBGM", nullptr, kStoredBool, true},
    {"wiiUTVResolution", nullptr, kStoredInt, false},
    {"wiiUGamePadMSAA", nullptr, kStoredInt, false},
    {"wiiUSupportsNunchuk", nullptr, kStoredBool, false},
    {"wiiUSupportsClassicController", nullptr, kStoredBool, false},
    {"wiiUSupportsBalanceBoard", nullptr, kStoredBool, false},
    {"wiiUSupportsMotionPlus", nullptr, kStoredBool, false},
    {"wiiUSupportsProController", nullptr, kStoredBool, false},
    {"wiiUAllowScreenCapture", nullptr, kStoredBool, true},
    {"wiiUControllerCount", nullptr, kStoredInt, false},
    {"m_SupportedAspectRatios", nullptr, kStoredAspectRatios, false},
    {"bundleIdentifier", "iPhoneBundleIdentifier", kStoredString, false},
    {"bundleVersion", "iPhoneBundleVersion", kStoredString, false},
    {"preloadedAssets", nullptr, kStoredObjectRefs, false},
    {"metroEnableIndependentInputSource", nullptr, kStoredBool, false},
    {"metroEnableLowLatencyPresentationAPI", nullptr, kStoredBool, false},
    {"xboxOneDisableKinectGpuReservation", nullptr, kStoredBool, true},
    {"virtualRealitySupported", nullptr, kStoredBool, true},
    {"cloudProjectId", nullptr, kStoredString, false},
    {"projectName", nullptr, kStoredString, false},
    {"organizationId", nullptr, kStoredString, false},
    {"cloudEnabled", nullptr, kStoredBool, false},
};

namespace
{
constexpr TransferMetaFlags kSoftVegetationFlags = TransferMetaFlags(0x801);

// A local ID of 0 gives the null reference; other IDs point into file 0, the file being written.
PPtr<Object> ObjectReference(SInt64 localID) { return PPtr<Object>(localID != 0 ? FixtureReference(0, localID) : 0); }

// Stores one byte, 0 or 1, while the type tree calls it "bool". It adds no padding, so the caller
// has to call Align after a run of them.
template<class TransferFunction>
void StoreBool(TransferFunction& transfer, bool value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    UInt8 byte = value ? 1 : 0;
    transfer.TransferWithTypeString(byte, name, "bool", flags);
}

struct StoredAspect
{
    // Points at the caller's five flags without copying them, so they must outlive the transfer.
    const bool* values;
    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"4:3", "5:4", "16:10", "16:9", "Others"};
        for (int i = 0; i < 5; ++i)
            StoreBool(transfer, values[i], kNames[i]);
        // The five bytes are padded inside the struct, which is why the "m_SupportedAspectRatios"
        // row asks for no alignment of its own.
        transfer.Align();
    }
};

struct StoredVector
{
    float x, y;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

template<class Derived, int kClassID>
class StandIn : public FixtureClass<Derived>
{
public:
    StandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<Derived>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }
};

class PlayerSettingsStandIn : public StandIn<PlayerSettingsStandIn, 129>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(7);
        for (const PlayerSettingsField& field : kPlayerSettingsFields)
        {
            // The older name is used just for rows that have one. Values are still looked up by
            // the current name: with oldNames set, the value under "submitAnalytics" is written as
            // "enableHWStatistics".
            const char* name = data.oldNames && field.oldName != nullptr ? field.oldName : field.name;
            switch (field.kind)
            {
            case kStoredBool: StoreBool(transfer, data.Get(field.name) != 0, name); break;
            case kStoredInt:
            {
                SInt32 value = data.Get(field.name);
                transfer.Transfer(value, name);
                break;
            }
            case kStoredUInt:
            {
                // Negative values wrap: a value set to -1 is stored as 4294967295.
                UInt32 value = UInt32(data.Get(field.name));
                transfer.Transfer(value, name);
                break;
            }
            case kStoredString:
            {
                // A string that was not set is stored empty rather than left out, because skipping
                // it would shift the fields after it.
                auto it = data.strings.find(field.name);
                VelkaStr value = it != data.strings.end() ? it->second : VelkaStr();
                transfer.Transfer(value, name);
                break;
            }
            case kStoredTextureRef:
            {
                // The table has two texture rows. "defaultCursor" takes the given local ID, and
                // "ps3SplashScreen" is stored as null.
                PPtr<Object> reference = ObjectReference(std::strcmp(field.name, "defaultCursor") == 0 ? data.defaultCursor : 0);
                // The C++ type is a pointer to Object, so the texture type has to be named by hand
                // for the type tree.
                transfer.TransferWithTypeString(reference, name, "PPtr<Texture2D>");
                break;
            }
            case kStoredVector2:
            {
                StoredVector value{data.hotspot[0], data.hotspot[1]};
                transfer.Transfer(value, name);
                break;
            }
            case kStoredAspectRatios:
            {
                StoredAspect value{data.aspectRatios};
                transfer.Transfer(value, name);
                break;
            }
            case kStoredObjectRefs:
            {
                // Keeps the given order and repeats; an ID of 0 becomes a null entry instead of
                // being dropped.
                std::vector<PPtr<Object>> references;
                for (SInt64 localID : data.preloadedAssets)
                    references.push_back(ObjectReference(localID));
                transfer.Transfer(references, name);
                break;
            }
            }
            // Done after the value and for any kind of field, so the table alone decides where
            // padding goes.
            if (field.alignAfter)
                transfer.Align();
        }
    }
    StoredPlayerSettings data;
};

struct StoredSplit
{
    // Points into the level's own array of three floats, so it is valid while that level lives.
    float* v;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v[0], "x");
        transfer.Transfer(v[1], "y");
        transfer.Transfer(v[2], "z");
    }
};

// The type tree of an array comes from a default element: it takes the
// version of the levels being written.
thread_local int s_ArrayLevelVersion = 2;

struct QualityLevelStandIn
{
    // Used for the default element that describes the array, so it must take the version of the
    // real elements. If version 1 levels were described by a version 2 element, the type tree
    // would list "vSyncCount" where the data holds "syncToVBL".
    QualityLevelStandIn() { level.version = s_ArrayLevelVersion; }
    explicit QualityLevelStandIn(const StoredQualityLevel& stored) : level(stored) {}
    StoredQualityLevel level;
    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredQualityLevel& l = level;
        transfer.SetVersion(l.version);
        transfer.Transfer(l.name, "name", kSettingsFlags);
        transfer.Transfer(l.pixelLightCount, "pixelLightCount", kSettingsFlags);
        transfer.Transfer(l.shadows, "shadows", kSettingsFlags);
        transfer.Transfer(l.shadowResolution, "shadowResolution", kSettingsFlags);
        transfer.Transfer(l.shadowProjection, "shadowProjection", kSettingsFlags);
        transfer.Transfer(l.shadowCascades, "shadowCascades", kSettingsFlags);
        transfer.Transfer(l.shadowDistance, "shadowDistance", kSettingsFlags);
        transfer.Transfer(l.shadowNearPlaneOffset, "shadowNearPlaneOffset", kSettingsFlags);
        transfer.Transfer(l.shadowCascade2Split, "shadowCascade2Split", kSettingsFlags);
        StoredSplit split{l.shadowCascade4Split};
        transfer.Transfer(split, "shadowCascade4Split", kSettingsFlags);
        transfer.Transfer(l.blendWeights, "blendWeights", kSettingsFlags);
        transfer.Transfer(l.textureQuality, "textureQuality", kSettingsFlags);
        transfer.Transfer(l.anisotropicTextures, "anisotropicTextures", kSettingsFlags);
        transfer.Transfer(l.antiAliasing, "antiAliasing", kSettingsFlags);
        StoreBool(transfer, l.softParticles, "softParticles", kSettingsFlags);
        StoreBool(transfer, l.softVegetation, "softVegetation", kSoftVegetationFlags);
        StoreBool(transfer, l.realtimeReflectionProbes, "realtimeReflectionProbes", kSettingsFlags);
        StoreBool(transfer, l.billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kSettingsFlags);
        transfer.Align();
        // Version 1 knows just on and off, so a count of 2 is stored as true and the number is
        // lost. No Align follows that byte; the one at the end of the level closes it.
        if (l.version == 1)
            StoreBool(transfer, l.vSyncCount != 0, "syncToVBL");
        else
            transfer.Transfer(l.vSyncCount, "vSyncCount", kSettingsFlags);
        transfer.Transfer(l.lodBias, "lodBias", kSettingsFlags);
        transfer.Transfer(l.maximumLODLevel, "maximumLODLevel", kSettingsFlags);
        transfer.Transfer(l.particleRaycastBudget, "particleRaycastBudget", kSettingsFlags);
        transfer.Align();
    }
};

// The stored version picks one of three layouts. From 5 on, the current level is followed by a
// list; version 4 has default-level fields and the list; version 3 and below have the same fields
// but each level under its own fixed name.
class QualityStandIn : public StandIn<QualityStandIn, 47>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        transfer.SetVersion(data.version);
        std::vector<QualityLevelStandIn> levels;
        for (const StoredQualityLevel& level : data.levels)
            levels.emplace_back(level);
        // Must be set before the levels are transferred, since the array's default element reads
        // it. It takes the first level's version, so all levels of one object should share a
        // version. An empty list falls back to 2.
        s_ArrayLevelVersion = data.levels.empty() ? 2 : data.levels[0].version;
        if (data.version >= 5)
        {
            transfer.Transfer(data.currentQuality, "m_CurrentQuality", kSettingsFlags);
            transfer.Transfer(levels, "m_QualitySettings", kSettingsFlags);
        }
        else
        {
            // Can be left out, which gives an older file that lacks this field.
            if (data.writeStandaloneQuality)
                transfer.Transfer(data.defaultStandaloneQuality, "m_DefaultStandaloneQuality");
            // These three fields take the fixed values 1, 2 and 3 instead of anything from the
            // caller.
            SInt32 dropped[3] = {1, 2, 3};
            transfer.Transfer(dropped[0], "m_DefaultOtherPlatformQuality");
            transfer.Transfer(dropped[1], "m_DefaultMobileQuality");
            transfer.Transfer(dropped[2], "m_EditorQuality");
            // Two levels are stored as "Fastest" and "Fast", and the other four names are then
            // absent from the file. Levels after the sixth are not written.
            if (data.version <= 3)
                for (size_t i = 0; i < levels.size() && i < 6; ++i)
                    transfer.Transfer(levels[i], kLevelNames[i]);
            else
                transfer.Transfer(levels, "m_QualitySettings", kSettingsFlags);
        }
        transfer.Transfer(data.strippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    }
    StoredQualitySettings data;
};

// Pairs in the order given, stored as a map.
struct StoredContainer
{
    // A vector neither sorts nor merges, so unsorted or repeated paths reach the file, which a
    // std::map could not give.
    std::vector<std::pair<VelkaStr, PPtr<Object>>> pairs;
};

struct StoredDependency
{
    PPtr<Object> object;
    std::vector<PPtr<Object>> dependencies;
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(object, "m_Object");
        transfer.Transfer(dependencies, "m_Dependencies");
    }
};
} // namespace

// Makes the type tree show a map while the pairs are written as a plain array in their own order.
// A specialization cannot stand inside the unnamed namespace, so that namespace is closed before
// it and opened again after it. It must also come before ResourceStandIn, whose Transfer uses it.
template<>
struct SerializeTraits<StoredContainer>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(StoredContainer& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.pairs);
    }
};

namespace
{
class ResourceStandIn : public StandIn<ResourceStandIn, 147>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredContainer container;
        for (const auto& [path, localID] : data.container)
            container.pairs.push_back({path, ObjectReference(localID)});
        transfer.Transfer(container, "m_Container");
        std::vector<StoredDependency> records;
        // One record for each entry, in the given order. Neither the object nor its dependencies
        // are checked against the container, so a record may name objects that no path leads to.
        for (const auto& [object, dependencies] : data.dependencies)
        {
            StoredDependency record{ObjectReference(object), {}};
            for (SInt64 dependency : dependencies)
                record.dependencies.push_back(ObjectReference(dependency));
            records.push_back(record);
        }
        transfer.Transfer(records, "m_DependentAssets");
    }
    StoredResourceManager data;
};

// Wraps one entry to give it the type name and field order of the stored record. The indices are
// written as given, even when they point outside the name lists. The Align calls between the
// groups are part of the layout and must keep their places.
struct StoredClassInfo
{
    StoredInitializeOnLoad::ClassInfo info;
    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(info.assembly, "m_AssemblyNameIndex");
        transfer.Transfer(info.nameSpace, "m_NamespaceIndex");
        transfer.Align();
        transfer.Transfer(info.className, "m_ClassName");
        transfer.Align();
        transfer.Transfer(info.methodCount, "m_NumOfMethods");
        transfer.Transfer(info.methodIndex, "m_MethodIndex");
        transfer.Align();
        StoreBool(transfer, info.engineClass, "m_IsVelkaClass");
        transfer.Align();
    }
};

struct StoredMethod
{
    StoredInitializeOnLoad::Method method;
    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(method.classIndex, "m_ClassIndex");
        transfer.Transfer(method.name, "m_MethodName");
        transfer.Align();
        transfer.Transfer(method.order, "m_OrderNumber");
        transfer.Align();
    }
};

// Writes the name lists first, then classes, then methods, then the four execution lists. Classes
// refer to names and methods by index, and the execution lists refer to methods by index. Nothing
// is checked or sorted, so broken tables can be written.
class InitializeOnLoadStandIn : public StandIn<InitializeOnLoadStandIn, 300>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(data.assemblies, "m_AssemblyNames");
        transfer.Transfer(data.namespaces, "m_NamespaceNames");
        transfer.Align();
        std::vector<StoredClassInfo> classes;
        for (const auto& info : data.classes)
            classes.push_back({info});
        transfer.Transfer(classes, "m_ClassInfos");
        transfer.Align();
        std::vector<StoredMethod> methods;
        for (const auto& method : data.methods)
            methods.push_back({method});
        transfer.Transfer(methods, "m_ClassMethodInfos");
        transfer.Align();
        transfer.Transfer(data.beforeEngine, "m_BeforeVelkaMethodExecutionOrders");
        transfer.Transfer(data.afterEngine, "m_AfterVelkaMethodExecutionOrders");
        transfer.Transfer(data.beforeGame, "m_BeforeMethodExecutionOrders");
        transfer.Transfer(data.afterGame, "m_AfterMethodExecutionOrders");
        transfer.Align();
        transfer.Align();
    }
    StoredInitializeOnLoad data;
};

} // namespace

// One list for all dummy classes, in the order the assets awake, with repeats kept. It lives as
// long as the program and is not emptied here, so a test that counts entries should clear it first
// through the returned reference.
std::vector<VelkaStr>& DummyAssetsWoken()
{
    static std::vector<VelkaStr> s_Woken;
    return s_Woken;
}

namespace
{
// One template covers all the dummy classes. The name is the one field stored, so any of them can
// be written and read back without the real class.
template<int kClassID>
class DummyAsset : public FixtureClass<DummyAsset<kClassID>>
{
public:
    DummyAsset(MemLabelId label, ObjectCreationMode mode) : FixtureClass<DummyAsset<kClassID>>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static const char* GetTypeString() { return FindClassTableEntry(kClassID)->name; }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        // The base class does its part before the name is recorded. MakeDummy does not call this,
        // so building an asset for writing adds no entry by itself.
        Object::AwakeFromLoad(mode);
        DummyAssetsWoken().push_back(m_Name);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
    VelkaStr m_Name;
};

// An ID that is already registered keeps its class, real or dummy, so calling this again changes
// nothing. Base class and name come from the class table, size and factory from the dummy itself.
template<int kClassID>
void RegisterDummy()
{
    if (Object::ClassIDToRTTI(kClassID) != nullptr)
        return;
    const ClassTableEntry* entry = FindClassTableEntry(kClassID);
    Object::RegisterClass(ClassIDType(kClassID), entry->baseClassID, entry->name, int(sizeof(DummyAsset<kClassID>)),
                          &DummyAsset<kClassID>::Produce, false, false);
}

// The caller owns the new object; AddDummyAsset passes it on to AddAndDelete, which frees it.
template<int kClassID>
Object* MakeDummy(const VelkaStr& name)
{
    auto* object = static_cast<DummyAsset<kClassID>*>(DummyAsset<kClassID>::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    object->m_Name = name;
    return object;
}

template<class T>
T* MakeStandIn()
{
    T* object = static_cast<T*>(T::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// Takes over the object: the description keeps the serialized bytes, and the pointer is dead after
// the call. Data set on the object later would come too late.
void AddAndDelete(SerializedFileDescription& description, Object* object, SInt64 localID)
{
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
} // namespace

// Derives each number from its row's position, counted from 1, so neighbouring fields differ and a
// reader that is off by one row shows it. Bools are 1 at odd positions and 0 at even ones;
// integers are 1000 plus the position. "AndroidProfiler" in row 1 gets 1, and "defaultScreenWidth"
// in row 12 gets 1012.
StoredPlayerSettings::StoredPlayerSettings()
{
    int position = 1;
    for (const PlayerSettingsField& field : kPlayerSettingsFields)
    {
        if (field.kind == kStoredBool)
            numbers[field.name] = position % 2;
        else if (field.kind == kStoredInt || field.kind == kStoredUInt)
            numbers[field.name] = 1000 + position;
        // Counts rows of every kind, also strings and references that get no number, so a position
        // is the row's place in the table.
        ++position;
    }
    // Values the reader converts or clamps start where it leaves them.
    numbers["targetResolution"] = 5;
    // These assignments have to follow the loop, which would otherwise overwrite them with
    // position values.
    numbers["n3dsStereoViewType"] = 2;
    numbers["m_RenderingPath"] = 2;
    numbers["m_ActiveColorSpace"] = 1;
    // Covers every string row of the table, so no string starts out empty.
    strings = {{"companyName", "Velka Test Co"}, {"productName", "Settings Game"}, {"bundleIdentifier", "com.test.settings"},
               {"bundleVersion", "2.5.1"},       {"cloudProjectId", "cloud-123"},  {"projectName", "proj"},
               {"organizationId", "org"}};
}

// The name is not checked. A misspelled or older name is kept but not written, because Transfer
// asks for current names: to change "enableHWStatistics", set "submitAnalytics".
void StoredPlayerSettings::Set(const char* field, int value) { numbers[field] = value; }
void StoredPlayerSettings::SetString(const char* field, const VelkaStr& value) { strings[field] = value; }
// Returns 0 for a name without a value and does not add it. The constructor fills every bool and
// integer row, so this happens for names outside those rows.
int StoredPlayerSettings::Get(const char* field) const
{
    auto it = numbers.find(field);
    return it != numbers.end() ? it->second : 0;
}

// Gives the bytes of the object alone, with no file or type tree description around them, for
// readers that are fed one object directly.
void SerializeStoredPlayerSettings(const StoredPlayerSettings& settings, bool bigEndian, SerializeByteArray& out)
{
    PlayerSettingsStandIn* object = MakeStandIn<PlayerSettingsStandIn>();
    object->data = settings;
    SerializeObjectForFile(*object, bigEndian, out);
    DeleteObjectUnlocked(object);
}

// Each level sets its name and four shadow values; the rest keeps the defaults of
// StoredQualityLevel.
std::vector<StoredQualityLevel> MakeShadowQualityLevels()
{
    struct Row
    {
        const char* name;
        int shadows, projection, cascades;
        float distance;
    };
    // The names follow the values: "Hard" is shadows 1 and "Soft" 2, "Close" is projection 0 and
    // "Stable" 1, and a digit is the cascade count. So "SoftClose4" is 2, 0, 4. The last row asks
    // for shadows at distance 0.
    const Row rows[] = {{"ShadowsOff", 0, 0, 1, 40.0f}, {"HardClose1", 1, 0, 1, 40.0f},   {"SoftStable2", 2, 1, 2, 60.0f},
                        {"SoftClose4", 2, 0, 4, 80.0f}, {"HardStable4", 1, 1, 4, 120.0f}, {"SoftStableNoDistance", 2, 1, 1, 0.0f}};
    std::vector<StoredQualityLevel> levels;
    for (const Row& row : rows)
    {
        StoredQualityLevel level;
        level.name = row.name;
        level.shadows = row.shadows;
        level.shadowProjection = row.projection;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.distance;
        levels.push_back(level);
    }
    return levels;
}

// Builds a table in which usable entries stand among broken ones, so one load covers both. The
// sets depend on each other by index: inserting a class or method means renumbering the entries
// that refer to it.
StoredInitializeOnLoad MakeMixedInitializeOnLoadTable()
{
    StoredInitializeOnLoad table;
    table.assemblies = {"VelkaEngine", "Assembly-Game"};
    table.namespaces = {"", "Game"};
    // The last two numbers are the method count and the first method index. "EngineBoot" has
    // methods 0 and 1, "Boot" has 2 to 4, and the next three classes have one each, 5 to 7.
    // Methods 8 and 9 lie in no class's range.
    table.classes = {
        {0, 0, "EngineBoot", 2, 0, true},    // 0
        {1, 1, "Boot", 3, 2, false},         // 1
        {1, 1, "Missing", 1, 5, false},      // 2: not in the loaded assemblies
        {7, 0, "BadAssembly", 1, 6, false},  // 3: assembly index outside
        {1, 9, "BadNamespace", 1, 7, false}, // 4: namespace index outside
    };
    table.methods = {
        {0, "EarlyEngine", 5},  // 0
        {0, "LateEngine", 1},   // 1
        {1, "First", 9},        // 2
        {1, "Throws", 0},       // 3
        {1, "Second", 4},       // 4
        {2, "Absent", 0},       // 5
        {3, "Unreachable", 0},  // 6
        {4, "Unreachable", 0},  // 7
        {12, "BadClass", 0},    // 8
        {1, "NoSuchMethod", 0}, // 9
    };
    table.beforeEngine = {0};
    table.afterEngine = {1};
    // Starts with "Second" and ends with "First", with the failing entries between them, so a
    // reader that stops at a bad entry misses "First". 40 and -1 lie outside the ten methods. The
    // list is not sorted by order number: "Second" has 4, "Throws" 0 and "First" 9.
    table.beforeGame = {4, 5, 3, 40, 6, 7, 8, -1, 9, 2};
    // Method 2 is also in the list before, so it is named twice in one table.
    table.afterGame = {2};
    return table;
}

// Can be called more than once, since IDs already registered are skipped. The abstract classes go
// first, because a dummy is registered with the base class ID that its class table entry names.
void RegisterDummyAssetClasses()
{
    for (int base : {18, 130, 27, 49, 2, 8})
        if (Object::ClassIDToRTTI(base) == nullptr)
            RegisterAbstractFixtureClass(base);
    RegisterDummy<48>();
    RegisterDummy<28>();
    RegisterDummy<21>();
    RegisterDummy<128>();
    RegisterDummy<43>();
    RegisterDummy<114>();
    RegisterDummy<115>();
}

// Both settings must be in place before the first Add call, because objects are serialized as they
// are added.
SettingsFileFixture::SettingsFileFixture(bool bigEndian, bool typeTrees)
{
    m_Description.bigEndian = bigEndian;
    m_Description.typeTrees = typeTrees;
}

void SettingsFileFixture::AddPlayerSettings(SInt64 localID, const StoredPlayerSettings& settings)
{
    PlayerSettingsStandIn* object = MakeStandIn<PlayerSettingsStandIn>();
    object->data = settings;
    AddAndDelete(m_Description, object, localID);
}

void SettingsFileFixture::AddQualitySettings(SInt64 localID, const StoredQualitySettings& settings)
{
    QualityStandIn* object = MakeStandIn<QualityStandIn>();
    object->data = settings;
    AddAndDelete(m_Description, object, localID);
}

void SettingsFileFixture::AddResourceManager(SInt64 localID, const StoredResourceManager& resources)
{
    ResourceStandIn* object = MakeStandIn<ResourceStandIn>();
    object->data = resources;
    AddAndDelete(m_Description, object, localID);
}

void SettingsFileFixture::AddInitializeOnLoad(SInt64 localID, const StoredInitializeOnLoad& table)
{
    InitializeOnLoadStandIn* object = MakeStandIn<InitializeOnLoadStandIn>();
    object->data = table;
    AddAndDelete(m_Description, object, localID);
}

// Turns the class ID into the matching template instance. The cases are the same seven IDs that
// RegisterDummyAssetClasses registers, so a new class has to go into both. Any other ID adds
// nothing and reports nothing, and references to that local ID then find no object.
void SettingsFileFixture::AddDummyAsset(SInt64 localID, int classID, const VelkaStr& name)
{
    Object* object = nullptr;
    switch (classID)
    {
    case 48: object = MakeDummy<48>(name); break;
    case 28: object = MakeDummy<28>(name); break;
    case 21: object = MakeDummy<21>(name); break;
    case 128: object = MakeDummy<128>(name); break;
    case 43: object = MakeDummy<43>(name); break;
    case 114: object = MakeDummy<114>(name); break;
    case 115: object = MakeDummy<115>(name); break;
    default: return;
    }
    AddAndDelete(m_Description, object, localID);
}

// Fills in the global managers that this fixture has no contents for; the four classes left out
// have their own Add calls here. The ID advances just for managers added, so from 10 on they get
// 10, 11, 12 with no gaps. The caller must pick a start whose range is free, as nothing here looks
// for clashes.
void SettingsFileFixture::AddOtherGlobalManagers(SInt64 firstLocalID)
{
    // Built with this fixture's byte order and type tree setting, because its objects are copied
    // below as finished bytes.
    ManagerFileFixture others(m_Description.bigEndian, m_Description.typeTrees);
    SInt64 localID = firstLocalID;
    for (int classID : kGlobalManagerClassIDs)
        if (classID != 129 && classID != 47 && classID != 147 && classID != 300)
            others.AddManager(localID++, classID);
    const SerializedFileDescription& added = others.Description();
    // Types go over together with the objects, since the copied objects need their classes
    // described in this file too.
    m_Description.types.insert(m_Description.types.end(), added.types.begin(), added.types.end());
    m_Description.objects.insert(m_Description.objects.end(), added.objects.begin(), added.objects.end());
}

// Writes a little-endian file with type trees, one dummy asset for each builtin row under that
// row's local ID and name. The two lists name local IDs to damage: those in missing are left out,
// those in wrongClass get another class.
void WriteBuiltinResourceFile(SerializeByteArray& out, const std::vector<SInt64>& missing, const std::vector<SInt64>& wrongClass)
{
    SettingsFileFixture fixture(false, true);
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
    {
        // Tested first, so an ID in both lists is left out.
        if (std::find(missing.begin(), missing.end(), row.localFileID) != missing.end())
            continue;
        const bool wrong = std::find(wrongClass.begin(), wrongClass.end(), row.localFileID) != wrongClass.end();
        // A wrong row keeps its ID and name and changes just its class, so a lookup by ID still
        // finds an object. A row that is of class 43 anyway would come out unchanged.
        fixture.AddDummyAsset(row.localFileID, wrong ? 43 : row.classID, row.name);
    }
    fixture.Write(out);
}
