// The per-context table against the recording GL: one record per key, the
// master entry, and an Invalidate on every activation.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/ContextManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"

using ContextManagerGLESTest = FakeApiGLESTest;

// Drives the table of per-context records through activation, release and destruction, and reads
// the effects from the calls the recording GL logged. The first key activated becomes the master,
// and kMasterKey finds that record again later. Scopes inside the first test end the table's life
// early, so that the calls of its destructor can be counted.
TEST_F(ContextManagerGLESTest, RecordsPerKeyAndTheMaster)
{
    Start();
    {
        ContextManagerGLES contexts;
        fake.nextName = 40;
        FrameBufferGLES* master = contexts.Activate(api, ContextManagerGLES::kMasterKey);
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(contexts.GetMaster(), master) << "key 1 first is the master";
        EXPECT_EQ(master->defaultVertexArray, 40u);
        EXPECT_EQ(fake.CallsOf("glBindVertexArray").back(), "glBindVertexArray(40)");

        fake.ClearCalls();
        FrameBufferGLES* window = contexts.Activate(api, 0x5000);
        FrameBufferGLES* again = contexts.Activate(api, 0x5000);
        EXPECT_EQ(window, again);
        EXPECT_NE(window, master);
        EXPECT_EQ(contexts.GetRecordCount(), 2u);
        EXPECT_EQ(fake.CountOf("glGenVertexArrays"), 1u) << "one record for a key activated twice";
        // Invalidate sends two glPixelStorei calls, so two activations of one key give 4 even
        // though only one record was made.
        EXPECT_EQ(fake.CountOf("glPixelStorei"), 4u) << "Invalidate ran for both activations";
        EXPECT_EQ(api.GetBufferBinding(kGLESArray), 0u);

        EXPECT_EQ(contexts.Activate(api, ContextManagerGLES::kMasterKey), master);
        EXPECT_EQ(contexts.GetCurrentKey(), ContextManagerGLES::kMasterKey);
        EXPECT_EQ(contexts.GetCurrentVertexArray(), 40u);

        contexts.ReleaseAll(api);
        EXPECT_EQ(contexts.GetCurrent(), nullptr);
        // ReleaseAll leaves no context current but keeps the records: the key still maps to the
        // same pointer. This activation also gives the destructor a current context to delete in.
        EXPECT_EQ(contexts.Activate(api, 0x5000), window);
        fake.ClearCalls();
    }
    EXPECT_EQ(fake.CountOf("glDeleteVertexArrays"), 1u) << "destruction deletes only the current context's vertex array";

    fake.ClearCalls();
    {
        ContextManagerGLES contexts;
        contexts.Activate(api, ContextManagerGLES::kMasterKey);
        contexts.Activate(api, 0x5000);
        contexts.ReleaseAll(api);
    }
    EXPECT_EQ(fake.CountOf("glDeleteVertexArrays"), 0u) << "with no context current, no name can be told apart";
}

TEST_F(ContextManagerGLESTest, TheFirstKeyIsTheMasterWhateverItsHandle)
{
    caps.hasVertexArrayObject = false;
    Start();
    ContextManagerGLES contexts;
    FrameBufferGLES* first = contexts.Activate(api, 0x7000);
    contexts.Activate(api, 0x8000);
    EXPECT_EQ(contexts.GetMasterKey(), 0x7000u);
    // kMasterKey acts as an alias here: no record was made under it, yet it resolves to the one
    // for 0x7000.
    EXPECT_EQ(contexts.Activate(api, ContextManagerGLES::kMasterKey), first);
    EXPECT_EQ(first->defaultVertexArray, 0u);
    EXPECT_EQ(fake.CountOf("glGenVertexArrays"), 0u);
}
