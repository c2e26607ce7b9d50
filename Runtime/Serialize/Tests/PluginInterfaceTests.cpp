/*
 * Exercises the plug-in interface registry through the function tables a plug-in sees, ending with
 * a real shared library loaded by dlopen. The fixture runs the init callbacks, fetches the
 * registry table and looks interfaces up by GUID. The renderer type, the device event callbacks
 * and the serialize hooks are process-wide state shared by the tests. A test that adds a listener
 * or installs a hook therefore takes it out again, and the fixture resets the renderer type.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
int s_EventCount = 0;
VelkaGfxDeviceEventType s_LastEvent = VelkaGfxDeviceEventType(-1);
void VELKA_INTERFACE_API OnDeviceEvent(VelkaGfxDeviceEventType type)
{
    ++s_EventCount;
    s_LastEvent = type;
}

// These addresses are compared and passed along but must not be dereferenced, as no object lies
// behind them.
ID3D12Device* const kDevice = reinterpret_cast<ID3D12Device*>(uintptr_t(0x1000));
ID3D12Resource* const kResource = reinterpret_cast<ID3D12Resource*>(uintptr_t(0x2000));
// Negative means that no state has been stored, which makes the back end's query below return
// false.
VelkaD3D12ResourceState s_StoredState = -1;

class PluginInterfaceTest : public ::testing::Test
{
protected:
    // The registry fills itself from the init/cleanup registry, as at start-up.
    void SetUp() override
    {
        RunInitCallbacks();
        interfaces = GetVelkaInterfaces();
        // s_LastEvent keeps its old value, so a test may read it only after it has seen the count
        // rise.
        s_EventCount = 0;
    }
    // Other tests set 17 and 21; without this reset the test that expects 4 at its start would
    // depend on the order of the tests.
    void TearDown() override { SetPluginRendererType(kPluginNullRendererType); }

    template<class T>
    T* Find(const VelkaInterfaceGUID& guid)
    {
        // The cast is unchecked: the caller must pair T with the GUID of that very table. An
        // unknown GUID gives null, which the cast keeps.
        return reinterpret_cast<T*>(interfaces->FindInterface(guid));
    }

    VelkaInterfaces* interfaces = nullptr;
};
}

TEST_F(PluginInterfaceTest, EngineInterfacesAreRegisteredAtStartUp)
{
    ASSERT_NE(interfaces->FindInterface, nullptr);
    ASSERT_NE(interfaces->AddInterface, nullptr);
    for (const VelkaInterfaceGUID& guid :
         {kVelkaGraphicsInterfaceGUID, kVelkaGraphicsD3D9InterfaceGUID, kVelkaGraphicsD3D11InterfaceGUID, kVelkaGraphicsD3D12InterfaceGUID})
        EXPECT_NE(interfaces->FindInterface(guid), nullptr) << std::hex << guid.m_GUIDHigh;
    // Same high word, other low word: a different GUID.
    EXPECT_EQ(interfaces->FindInterface(VelkaInterfaceGUID(kVelkaGraphicsInterfaceGUID.m_GUIDHigh, 1)), nullptr);
    EXPECT_EQ(interfaces->FindInterface(VelkaInterfaceGUID()), nullptr);
}

TEST_F(PluginInterfaceTest, GraphicsInterfaceReportsTheRendererType)
{
    IVelkaGraphics* graphics = Find<IVelkaGraphics>(kVelkaGraphicsInterfaceGUID);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->QueryRendererType(), 4);
    SetPluginRendererType(17);
    EXPECT_EQ(graphics->QueryRendererType(), 17);
}

TEST_F(PluginInterfaceTest, DeviceEventListenersJoinTheCallbackArray)
{
    IVelkaGraphics* graphics = Find<IVelkaGraphics>(kVelkaGraphicsInterfaceGUID);
    ASSERT_NE(graphics, nullptr);
    graphics->AddDeviceEventListener(&OnDeviceEvent);
    // The event is raised on the engine's own callback array, which shows that the interface table
    // adds to that array and not to a list of its own.
    GetPluginDeviceEventCallbacks().Invoke(kVelkaGfxDeviceEventInitialize);
    EXPECT_EQ(s_EventCount, 1);
    EXPECT_EQ(s_LastEvent, kVelkaGfxDeviceEventInitialize);
    graphics->RemoveDeviceEventListener(&OnDeviceEvent);
    GetPluginDeviceEventCallbacks().Invoke(VelkaGfxDeviceEventType(1));
    EXPECT_EQ(s_EventCount, 1);
    // This also relies on the other tests having removed their listeners.
    EXPECT_FALSE(GetPluginDeviceEventCallbacks().AnyRegistered());
}

TEST_F(PluginInterfaceTest, FirstRegistrationOfAGUIDStays)
{
    // The registry lives as long as the process, so each run of the test
    // registers a GUID of its own.
    static uint64_t run = 0;
    // The increment comes first, so the first run uses 0x1112 and a repeated one 0x1113.
    const VelkaInterfaceGUID guid(0x1111 + ++run, 0x2222);
    int first = 0, second = 0;
    interfaces->AddInterface(guid, reinterpret_cast<IVelkaInterface*>(&first));
    interfaces->AddInterface(guid, reinterpret_cast<IVelkaInterface*>(&second));
    EXPECT_EQ(interfaces->FindInterface(guid), reinterpret_cast<IVelkaInterface*>(&first));
    // Engine interfaces cannot be replaced either.
    IVelkaInterface* engine = interfaces->FindInterface(kVelkaGraphicsInterfaceGUID);
    interfaces->AddInterface(kVelkaGraphicsInterfaceGUID, reinterpret_cast<IVelkaInterface*>(&second));
    EXPECT_EQ(interfaces->FindInterface(kVelkaGraphicsInterfaceGUID), engine);
}

TEST_F(PluginInterfaceTest, Direct3DQueriesWithoutAndWithADevice)
{
    IVelkaGraphicsD3D9* d3d9 = Find<IVelkaGraphicsD3D9>(kVelkaGraphicsD3D9InterfaceGUID);
    IVelkaGraphicsD3D11* d3d11 = Find<IVelkaGraphicsD3D11>(kVelkaGraphicsD3D11InterfaceGUID);
    IVelkaGraphicsD3D12* d3d12 = Find<IVelkaGraphicsD3D12>(kVelkaGraphicsD3D12InterfaceGUID);
    ASSERT_TRUE(d3d9 && d3d11 && d3d12);
    // A marker value: the failed query below must leave it alone, which is checked after the
    // store.
    VelkaD3D12ResourceState state = 5;
    EXPECT_EQ(d3d9->QueryDirect3D9(), nullptr);
    EXPECT_EQ(d3d9->QueryDirect3D9Device(), nullptr);
    EXPECT_EQ(d3d11->QueryDirect3D11Device(), nullptr);
    EXPECT_EQ(d3d12->QueryDirect3D12Device(), nullptr);
    EXPECT_EQ(d3d12->QueryCommandQueue(), nullptr);
    EXPECT_EQ(d3d12->QueryFrameFence(), nullptr);
    EXPECT_EQ(d3d12->QueryNextFrameFenceValue(), 0u);
    EXPECT_FALSE(d3d12->QueryResourceState(kResource, &state));
    // Without a back end the store has nowhere to go and must simply return.
    d3d12->StoreResourceState(kResource, 3);
    EXPECT_EQ(state, 5);

    // Lambdas without captures convert to plain function pointers, which is why the stored state
    // lives in a global. The hooks keep the address of this local table, so it has to be
    // uninstalled before the test returns.
    const IVelkaGraphicsD3D12 backEnd = {
        [] { return kDevice; },
        [] { return static_cast<ID3D12CommandQueue*>(nullptr); },
        [] { return static_cast<ID3D12Fence*>(nullptr); },
        []() -> uint64_t { return 8; },
        [](ID3D12Resource* r, VelkaD3D12ResourceState* out) {
            // On failure the output is left untouched, as in the case without a device.
            if (r != kResource || s_StoredState < 0)
                return false;
            *out = s_StoredState;
            return true;
        },
        [](ID3D12Resource* r, VelkaD3D12ResourceState s) {
            if (r == kResource)
                s_StoredState = s;
        },
    };
    // Changing a copy of the current hooks keeps the other hooks as they were.
    SerializeHooks hooks = GetSerializeHooks();
    hooks.direct3D12 = &backEnd;
    SetSerializeHooks(hooks);
    // The d3d12 table was looked up before the hook was installed, so its functions must consult
    // the hooks at the time of the call.
    EXPECT_EQ(d3d12->QueryDirect3D12Device(), kDevice);
    EXPECT_EQ(d3d12->QueryNextFrameFenceValue(), 8u);
    d3d12->StoreResourceState(kResource, 3);
    EXPECT_TRUE(d3d12->QueryResourceState(kResource, &state));
    EXPECT_EQ(state, 3);
    hooks.direct3D12 = nullptr;
    SetSerializeHooks(hooks);
    EXPECT_EQ(d3d12->QueryDirect3D12Device(), nullptr);
}

TEST_F(PluginInterfaceTest, NativePluginMeetsTheEngineAcrossDlopen)
{
    // Mirrors the plug-in's own table; members are reached by position, so order and signatures
    // must match the C declaration.
    struct TestPluginInterface
    {
        int32_t (*RendererTypeAtLoad)();
        int32_t (*LastDeviceEvent)();
        int32_t (*DeviceEventCount)();
    };
    // Must precede load, because the plug-in reads the type while loading.
    SetPluginRendererType(21);
    // RTLD_NOW resolves the symbols here, so a missing one fails this call and not a later one.
    // RTLD_LOCAL keeps the library's names out of global lookup; dlsym on the handle still finds
    // them.
    void* library = dlopen(VELKA_TEST_NATIVE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto load = reinterpret_cast<void (*)(VelkaInterfaces*)>(dlsym(library, "VelkaPluginLoad"));
    auto unload = reinterpret_cast<void (*)()>(dlsym(library, "VelkaPluginUnload"));
    ASSERT_TRUE(load && unload);
    load(GetVelkaInterfaces());

    auto* plugin = Find<TestPluginInterface>(VelkaInterfaceGUID(0x0123456789ABCDEFULL, 0x0FEDCBA987654321ULL));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->RendererTypeAtLoad(), 21);
    // The library stays loaded (see below), so an earlier run of this test in
    // the same process has already counted its own events.
    const int32_t eventsBefore = plugin->DeviceEventCount();
    GetPluginDeviceEventCallbacks().Invoke(kVelkaGfxDeviceEventInitialize);
    EXPECT_EQ(plugin->DeviceEventCount(), eventsBefore + 1);
    EXPECT_EQ(plugin->LastDeviceEvent(), 0);

    unload();
    EXPECT_FALSE(GetPluginDeviceEventCallbacks().AnyRegistered());
    // The plug-in's table stays registered while the library is loaded only;
    // this test process keeps it loaded to the end.
}
