/*
 * Loads a native plug-in with dlopen, hands it the global event queue and checks, through the text
 * record the plug-in keeps, which events its listeners received. A second test covers handles that
 * offer no entry to call. Each test creates the global queue itself and destroys it before it
 * ends, because the hand-over is expected to fail while there is no queue.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "Runtime/Core/Events/EventQueue.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Must equal the id in the plug-in's own source: the two share no definition, and with different
// values the listener would not get the event.
constexpr EventId kPluginEvent{0xAAAA0001u, 0xBBBB0002u, 0xCCCC0003u, 0xDDDD0004u};

struct PluginLibrary
{
    PluginLibrary() : handle(dlopen(VELKA_TEST_EVENT_QUEUE_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {}
    ~PluginLibrary()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    int Received(std::string& record) const
    {
        auto received = reinterpret_cast<int (*)(const char**)>(dlsym(handle, "TestPluginReceived"));
        const char* text = nullptr;
        const int count = received(&text);
        // Copied out of the plug-in's static buffer, which later events append to.
        record = text;
        return count;
    }
    void* handle;
};
}

TEST(EventQueuePlugin, APluginGetsTheQueueAndTalksThroughItsOwnHeader)
{
    PluginLibrary plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    EXPECT_FALSE(HandEventQueueToPlugin(plugin.handle)); // no queue yet
    EventQueue* queue = CreateGlobalEventQueue();
    ASSERT_TRUE(HandEventQueueToPlugin(plugin.handle));

    ConsoleCapture console;
    // sizeof counts the terminating zero too, which the listener needs because it reads the
    // payload as a C string.
    const char ping[] = "ping";
    queue->SendEvent(kPluginEvent, ping, sizeof(ping));
    DispatchGlobalEventQueue();
    EXPECT_EQ(console.Finish(), "event queue plug-in loaded\n");
    std::string record;
    EXPECT_EQ(plugin.Received(record), 1);
    // The listener's final listener was installed when it was added.
    EXPECT_EQ(record, "|ping|final");

    // After the leave, pong adds neither to the count nor its own text to the record; just one
    // more "|final" appears.
    reinterpret_cast<void (*)()>(dlsym(plugin.handle, "TestPluginLeave"))();
    const char pong[] = "pong";
    queue->SendEvent(kPluginEvent, pong, sizeof(pong));
    DispatchGlobalEventQueue();
    EXPECT_EQ(plugin.Received(record), 1);
    EXPECT_EQ(record, "|ping|final|final");
    DestroyGlobalEventQueue();
}

TEST(EventQueuePlugin, ALibraryWithoutTheEntryIsNotHandedTheQueue)
{
    // A null name gives a handle for the running program itself, so the handle is valid but has no
    // plug-in entry.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    CreateGlobalEventQueue();
    EXPECT_FALSE(HandEventQueueToPlugin(self));
    EXPECT_FALSE(HandEventQueueToPlugin(nullptr));
    DestroyGlobalEventQueue();
    dlclose(self);
}
