// Waiting for a request through the delayed-call manager: the call runs in
// the first frame pass after the request is done, never in the frame it was
// scheduled in, and every way the wait ends releases the request and runs
// the cleanup once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
// Steps the delayed-call manager by hand, one frame at a time, and records the callbacks as text
// in this log. A pending wait holds one reference to the request on top of the fixture's own, so
// the reference count tells how many waits are left. Nothing runs between frames: a test
// schedules, finishes or cancels, then calls Frame and compares the log.
std::vector<std::string> g_Log;

// The user data is a C string used as a label. The tests cast away const to pass literals, which
// works because the callbacks only read them.
void Resume(Object*, void* userData) { g_Log.push_back(std::string("run ") + static_cast<const char*>(userData)); }
void Clean(void* userData) { g_Log.push_back(std::string("clean ") + static_cast<const char*>(userData)); }
// Compares the text and not the pointers, so a call is matched by its label.
bool NameIs(void* userData, void* context) { return std::string(static_cast<const char*>(userData)) == static_cast<const char*>(context); }

class WWWCallWhenDone : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        StartObjectModel({&TimeManager::RegisterClass, &DelayedCallManager::RegisterClass, &RegisterWholeClassTable});
        InitializeManagerContext();
        SetManagerPtrInContext(ManagerContext::kTimeManager, Produce<TimeManager>());
        m_Manager = Produce<DelayedCallManager>();
        // CallWhenDone takes no manager, so the one the test steps is placed in the context.
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_Manager);
        g_Log.clear();
        m_Target = Make(CLASS_ID(Material));
        m_WWW = InProcessWWW::Create("http://host/a", 0);
        // Puts the clock at 0 before a test schedules anything, which makes frame 0 the frame of
        // scheduling.
        Frame(0);
    }
    void TearDown() override
    {
        // Ends waits a test left pending while the request and the target still exist. The
        // fixture's own reference goes after that.
        m_Manager->ClearCalls();
        m_WWW->Release();
        ObjectModelTest::TearDown();
        // Clears the slots last, so that the context keeps no pointers to this test's managers.
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerPtrInContext(slot, nullptr);
    }

    template<class T>
    static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
    }
    // Frame n at n seconds, and its frame pass.
    void Frame(int n)
    {
        TimeManagerTestAccess::SetClocks(GetTimeManager(), n, n, n, n);
        m_Manager->Update(kDelayedCallFrame);
    }

    DelayedCallManager* m_Manager = nullptr;
    Object* m_Target = nullptr;
    InProcessWWW* m_WWW = nullptr;
};

TEST_F(WWWCallWhenDone, RunsInTheFirstFramePassAfterTheRequestIsDone)
{
    WWW::CallWhenDone(m_WWW, &Resume, m_Target, const_cast<char*>("a"), &Clean);
    // One reference is the fixture's, the other belongs to the wait.
    EXPECT_EQ(m_WWW->GetRefCount(), 2);
    Frame(0); // the frame it was scheduled in
    Frame(1);
    Frame(2);
    EXPECT_TRUE(g_Log.empty());
    // The wait stays a single scheduled call however many passes find the request unfinished.
    EXPECT_EQ(m_Manager->GetScheduledCount(), 1u);

    // Finishing runs nothing by itself; the callbacks come with the pass of frame 3, first the
    // call and then the cleanup.
    m_WWW->Finish();
    Frame(3);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"run a", "clean a"}));
    EXPECT_EQ(m_WWW->GetRefCount(), 1);
    EXPECT_EQ(m_Manager->GetScheduledCount(), 0u);
    // One more pass shows that neither callback runs a second time.
    Frame(4);
    EXPECT_EQ(g_Log.size(), 2u);
}

TEST_F(WWWCallWhenDone, ADoneRequestStillWaitsForTheNextFrame)
{
    // Finished before it is scheduled, and the pass of frame 0 still does not run the call. The
    // cleanup is null here, which is allowed, so the log holds the run alone.
    m_WWW->Finish();
    WWW::CallWhenDone(m_WWW, &Resume, m_Target, const_cast<char*>("a"), nullptr);
    Frame(0);
    EXPECT_TRUE(g_Log.empty());
    Frame(1);
    EXPECT_EQ(g_Log, (std::vector<std::string>{"run a"}));
    EXPECT_EQ(m_WWW->GetRefCount(), 1);
}

TEST_F(WWWCallWhenDone, EndingTheWaitReleasesTheRequestAndCleansUp)
{
    enum End
    {
        kCancelByName,
        kCancelAll,
        kDestroyTarget,
        kClearCalls,
    };
    const struct
    {
        const char* name;
        End end;
    } kCases[] = {
        {"cancel by name", kCancelByName},
        {"cancel all", kCancelAll},
        {"destroy target", kDestroyTarget},
        {"clear calls", kClearCalls},
    };
    for (const auto& c : kCases)
    {
        g_Log.clear();
        Object* target = Make(CLASS_ID(Material));
        WWW::CallWhenDone(m_WWW, &Resume, target, const_cast<char*>("a"), &Clean);
        WWW::CallWhenDone(m_WWW, &Resume, target, const_cast<char*>("b"), &Clean);
        // The fixture's reference plus one for each of the two waits.
        EXPECT_EQ(m_WWW->GetRefCount(), 3) << c.name;
        std::vector<std::string> expected;
        switch (c.end)
        {
        case kCancelByName:
            // Only the wait labelled "a" matches, so "b" stays pending and the count goes from 3
            // to 2.
            WWW::CancelCallWhenDone(target, &NameIs, const_cast<char*>("a"));
            expected = {"clean a"};
            break;
        case kCancelAll:
            // With no matching function, both waits of the target are cancelled.
            WWW::CancelCallWhenDone(target, nullptr, nullptr);
            expected = {"clean a", "clean b"};
            break;
        case kDestroyTarget:
            DestroySingleObject(target);
            target = nullptr;
            // The log is compared after a frame pass, by which time both waits have been cleaned
            // up without a run. The pointer is cleared so that the code below leaves the destroyed
            // object alone.
            Frame(1);
            expected = {"clean a", "clean b"};
            break;
        case kClearCalls:
            m_Manager->ClearCalls();
            expected = {"clean a", "clean b"};
            break;
        }
        EXPECT_EQ(g_Log, expected) << c.name;
        // Each cleanup goes with one released reference: 3 - 1 = 2 after cancelling by name, 3 - 2
        // = 1 in the other cases.
        EXPECT_EQ(m_WWW->GetRefCount(), 3 - int(expected.size())) << c.name;
        // What still stands goes before the next case.
        if (target != nullptr)
        {
            // Drops "b" after the cancel by name; in the other cases nothing is pending. Its
            // cleanup line lands in the log after the comparison, and the next case clears the log
            // first.
            WWW::CancelCallWhenDone(target, nullptr, nullptr);
            DestroySingleObject(target);
        }
        EXPECT_EQ(m_WWW->GetRefCount(), 1) << c.name;
    }
}
} // namespace
