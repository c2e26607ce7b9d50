// The user-authorization state on its own: requests, replies and the
// operations a script waits on, and the batch-mode grant that nobody has to
// answer. The dialog's game object needs the scripting runtime; the GUI and
// player tests cover it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Compared with the whole log message, so a change of wording in the manager has to be made here
// too.
const char* const kPendingError = "A RequestUserAuthorization is already pending.";
const char* const kBatchGrant = "User authorization requests are granted without asking in batch mode.";

// The authorization state and the command line are shared by the whole process, so both are reset
// before and after each test.
class UserAuthorizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const char* const kWindowed[] = {"velka-tests"};
        // Without -batchmode in the flags, requests wait for a reply instead of being granted at
        // once.
        SetupCommandLineFlags(1, kWindowed);
        GetUserAuthorizationManager().ResetForTests(0);
    }
    void TearDown() override
    {
        // Gives back the callers' references collected by Request. A pending operation has a
        // second one that belongs to the manager's state.
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        GetUserAuthorizationManager().ResetForTests(0);
        // Undoes the batch-mode flags that one of the tests sets, so that they don't reach later
        // tests.
        static const char* const kWindowed[] = {"velka-tests"};
        SetupCommandLineFlags(1, kWindowed);
    }
    // Collects the returned reference for TearDown, so it is released even when a failed ASSERT
    // leaves the test early.
    AsyncOperation* Request(int mode)
    {
        AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(mode);
        m_Operations.push_back(operation);
        return operation;
    }
    std::vector<AsyncOperation*> m_Operations;
};

enum Step
{
    kRequest,
    kAllow,
    kDeny,
};

// One step and the whole visible state after it. Rows for a reply don't use mode and doneAtOnce,
// but pendingError has to be false there, because the log is checked after every step.
struct Action
{
    Step step;
    int mode;             // asked for (kRequest)
    // True for a mode already granted and also for a refused request; pendingError tells the two
    // apart.
    bool doneAtOnce;      // the returned operation (kRequest)
    bool pendingError;    // the request was refused with the error (kRequest)
    // Zero whenever no request is waiting, be it answered or never made.
    int requestedAfter;   // GetUserAuthorizationRequestMode afterwards
    // The index is a bit mask: 1 is the webcam, 2 the microphone, 3 both. Entry 0 asks for nothing
    // and is true throughout.
    bool grantedAfter[4]; // HasUserAuthorization(0..3) afterwards
};

// The steps build on each other, while each sequence starts from a reset state.
struct Sequence
{
    const char* name;
    std::vector<Action> actions;
};
} // namespace

TEST_F(UserAuthorizationTest, RequestsAndRepliesFollowTheStateTable)
{
    // In the last sequence the webcam is granted first. Mode 3 still has to wait, since bit 2 is
    // missing, and entry 3 turns true only when the second reply allows it.
    const Sequence sequences[] = {
        {"nothing asked: only the empty mode is granted", {{kDeny, 0, false, false, 0, {true, false, false, false}}}},
        {"webcam allowed, then asked again is done at once",
         {{kRequest, 1, false, false, 1, {true, false, false, false}},
          {kAllow, 0, false, false, 0, {true, true, false, false}},
          {kRequest, 1, true, false, 0, {true, true, false, false}}}},
        {"denied clears the request; a later request asks again",
         {{kRequest, 2, false, false, 2, {true, false, false, false}},
          {kDeny, 0, false, false, 0, {true, false, false, false}},
          {kRequest, 2, false, false, 2, {true, false, false, false}},
          {kAllow, 0, false, false, 0, {true, false, true, false}}}},
        {"webcam asked while the microphone waits: refused, the microphone still waits",
         {{kRequest, 2, false, false, 2, {true, false, false, false}},
          {kRequest, 1, true, true, 2, {true, false, false, false}},
          {kAllow, 0, false, false, 0, {true, false, true, false}}}},
        {"both at once: granted together; one granted kind does not grant both",
         {{kRequest, 1, false, false, 1, {true, false, false, false}},
          {kAllow, 0, false, false, 0, {true, true, false, false}},
          {kRequest, 3, false, false, 3, {true, true, false, false}},
          {kAllow, 0, false, false, 0, {true, true, true, true}}}},
    };
    UserAuthorizationManager& manager = GetUserAuthorizationManager();
    for (const Sequence& sequence : sequences)
    {
        manager.ResetForTests(0);
        // The operation that waits for the next reply, or null. The fixture's reference keeps it
        // valid.
        AsyncOperation* pending = nullptr;
        int index = 0;
        for (const Action& action : sequence.actions)
        {
            SCOPED_TRACE(std::string(sequence.name) + ", step " + std::to_string(index++));
            // A new capture for each step, so that an error is counted only against the step that
            // logged it.
            LogCapture log;
            if (action.step == kRequest)
            {
                AsyncOperation* operation = Request(action.mode);
                ASSERT_NE(operation, nullptr);
                EXPECT_EQ(operation->IsDone(), action.doneAtOnce);
                EXPECT_EQ(operation->GetProgress(), action.doneAtOnce ? 1.0f : 0.0f);
                if (!action.doneAtOnce)
                {
                    pending = operation;
                }
                else if (pending != nullptr)
                {
                    // The refused request gets an operation of its own that is already done, so
                    // its caller doesn't wait for an answer meant for someone else.
                    EXPECT_FALSE(pending->IsDone()) << "a refused request leaves the pending one waiting";
                }
            }
            else
            {
                manager.ReplyToUserAuthorizationRequest(action.step == kAllow, false);
                // Null in the first sequence, where a denial arrives although nothing was asked.
                if (pending != nullptr)
                {
                    // Holds for allowing and denying alike: done means answered, and the grant has
                    // to be read from HasUserAuthorization.
                    EXPECT_TRUE(pending->IsDone());
                }
                pending = nullptr;
            }
            EXPECT_EQ(log.Messages(LogType_Error),
                      action.pendingError ? std::vector<std::string>{kPendingError} : std::vector<std::string>{});
            EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), action.requestedAfter);
            for (int mode = 0; mode < 4; ++mode)
                EXPECT_EQ(manager.HasUserAuthorization(mode), action.grantedAfter[mode]) << "mode " << mode;
        }
    }
}

// One reply does three things to the pending operation: it marks it done, uses up its callback,
// and drops the reference held by the state.
TEST_F(UserAuthorizationTest, TheReplyResumesTheWaitingCoroutineOnceAndDropsTheStatesReference)
{
    // Static, so that the cleanup lambda can count without a capture; its self pointer is null
    // here.
    static int s_Cleanups = 0;
    s_Cleanups = 0;
    AsyncOperation* operation = Request(kUserAuthorizationMicrophone);
    ASSERT_FALSE(operation->IsDone());
    EXPECT_EQ(operation->GetRefCount(), 2); // the caller's and the state's
    // The call itself is empty and only the cleanup is counted, as that runs once when the
    // callback is used up.
    operation->SetCoroutineCallback([](Object*, void*) {}, nullptr, nullptr, [](void*) { ++s_Cleanups; });
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(true, true);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(s_Cleanups, 1);
    // Only the caller's reference is left, so a finished operation is not kept alive by the
    // manager.
    EXPECT_EQ(operation->GetRefCount(), 1);
    // A reply with nothing pending has nothing to resume.
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(true, false);
    EXPECT_EQ(s_Cleanups, 1);
    // The grant outlasts the operation and is not changed by the second reply.
    EXPECT_TRUE(GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone));
}

TEST_F(UserAuthorizationTest, InBatchModeRequestsAreGrantedAtOnceAndSaidOnce)
{
    static const char* const kBatch[] = {"velka-tests", "-batchmode"};
    // Set after SetUp has chosen the windowed flags; TearDown puts those back.
    SetupCommandLineFlags(2, kBatch);
    UserAuthorizationManager& manager = GetUserAuthorizationManager();
    // In place before the first request, which is the one that logs the message.
    LogCapture log;
    AsyncOperation* webcam = Request(kUserAuthorizationWebCam);
    EXPECT_TRUE(webcam->IsDone());
    EXPECT_TRUE(manager.HasUserAuthorization(kUserAuthorizationWebCam));
    // Batch mode grants only the kind that was asked for, not everything at once.
    EXPECT_FALSE(manager.HasUserAuthorization(kUserAuthorizationMicrophone));
    // Mode 1 | 2 = 3 is not yet fully granted, so this request goes through the batch grant a
    // second time and shows that the message is not repeated.
    AsyncOperation* both = Request(kUserAuthorizationWebCam | kUserAuthorizationMicrophone);
    EXPECT_TRUE(both->IsDone());
    EXPECT_TRUE(manager.HasUserAuthorization(kUserAuthorizationWebCam | kUserAuthorizationMicrophone));
    // Nothing waits, so no dialog is wanted.
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kBatchGrant});
    // The same single message under LogType_Log shows that it is plain information and neither a
    // warning nor an error.
    EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{kBatchGrant});
}
