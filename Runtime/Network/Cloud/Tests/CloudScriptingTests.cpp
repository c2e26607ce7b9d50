// The cloud service, analytics and ads classes on the real scripting
// runtime: a script's service posts its events to the local test server,
// saves and restores a file and downloads one with a callback; the argument
// and destroyed-service exceptions come in their order; the settings read
// and change through both managers. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Network/Cloud/CloudBindings.h"
#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "Runtime/Network/Cloud/Tests/CloudTestSupport.h"
#include "Runtime/Network/Cloud/VelkaAdsSettings.h"
#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Runs script code against real managers and handlers inside a child process. SetUp creates the
// two settings managers, publishes them in the manager context, registers the internal calls and
// starts the scripting runtime. Each test then calls a static method of the script class
// CloudProbe, which returns its results joined in one string, and afterwards checks the native
// side: requests, files, log or manager fields. In the parent process SetUp and TearDown do
// nothing.
class CloudScriptingTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        if (!IsInNewTestProcess())
            return;
        // Filled before the base set-up and emptied after the base tear-down, so it holds through
        // both.
        s_Unregistered = {292, 301, 303};
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_VelkaAdsSettings, &RegisterClass_VelkaAnalyticsManager});
        // The class must be registered before an object can be produced from its id. Reset then
        // gives the new object its defaults, as no stored data is loaded into it.
        m_Ads = static_cast<VelkaAdsSettings*>(Object::Produce(CLASS_ID(VelkaAdsSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Ads->Reset();
        m_Analytics =
            static_cast<VelkaAnalyticsManager*>(Object::Produce(CLASS_ID(VelkaAnalyticsManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Analytics->Reset();
        SetManagerPtrInContext(ManagerContext::kVelkaAdsSettings, m_Ads);
        SetManagerPtrInContext(ManagerContext::kVelkaAnalyticsManager, m_Analytics);
        cloudtests::PersistentPath() = m_Files.PathOf("persistent");
        CloudServiceHandler::SetPersistentDataPathForTests(&cloudtests::PersistentPathSource);
        // The runtime has to know these native functions before a script first calls one, or that
        // call fails as a missing method.
        AddInternalCallRegistration(&RegisterCloudServiceInternalCalls);
        AddInternalCallRegistration(&RegisterVelkaAnalyticsInternalCalls);
        AddInternalCallRegistration(&RegisterVelkaAdsInternalCalls);
        ASSERT_TRUE(MonoTestRuntime::Start());
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        // Handlers go first, while the path source and both managers are still in place.
        cloudservices::ReleaseAllHandlers();
        CloudServiceHandler::SetPersistentDataPathForTests(nullptr);
        SetManagerPtrInContext(ManagerContext::kVelkaAdsSettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kVelkaAnalyticsManager, nullptr);
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }
    // The arguments follow Mono's invoke convention: an array of pointers, where a string object
    // is passed as its own pointer. Null suits a method without parameters.
    static std::string Call(const char* method, void** arguments = nullptr)
    {
        return MonoTestRuntime::CallStaticString("CloudProbe", method, arguments);
    }

    // As a fixture member it is destroyed after TearDown, so the folder outlasts the handlers that
    // write into it.
    TemporaryFolder m_Files{"velka-cloud-script"};
    VelkaAdsSettings* m_Ads = nullptr;
    VelkaAnalyticsManager* m_Analytics = nullptr;
};
} // namespace

TEST_F(CloudScriptingTest, AScriptsServicePostsItsEventsSavesFilesAndDownloads)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CloudScriptingTest.AScriptsServicePostsItsEventsSavesFilesAndDownloads");
    HttpTestServer server;
    server.Route("/collect", HttpTestServer::Respond(200, "OK", ""));
    server.Route("/file", HttpTestServer::Respond(200, "OK", "remote bytes", {"ETag: abc"}));
    ASSERT_TRUE(server.Start());
    void* arguments[] = {scripting_string_new(server.Url("/collect").c_str()), scripting_string_new(server.Url("/file").c_str())};
    // The words stand in the order the script produced them, so a changed result shows by its
    // place. The bytes c3 a9 are the UTF-8 form of é, which checks that text beyond ASCII survives
    // the round trip.
    EXPECT_EQ(Call("Run", arguments), "True False True True True True True True True True h\xc3\xa9llo True True True");

    auto posted = [&] {
        for (const HttpTestServer::Request& request : server.Requests())
            if (request.target == "/collect")
                return true;
        return false;
    };
    // The test drives the services itself by calling their update. The post and the download
    // finish independently, so both are awaited; DownloadLine stays empty until the download has
    // reported.
    ASSERT_TRUE(WaitUntil(
        [&] {
            cloudservices::UpdateCloudServices();
            return posted() && !Call("DownloadLine").empty();
        },
        20));
    EXPECT_EQ(Call("DownloadLine"), "remote abc True 200");
    // The wait above guarantees at least one such request, so these checks cannot pass by finding
    // none.
    for (const HttpTestServer::Request& request : server.Requests())
        if (request.target == "/collect")
        {
            EXPECT_EQ(request.body, "{\"header\":{\"s\":1},\"events\":[{\"n\":0},{\"n\":1},{\"n\":2},{\"n\":3},{\"n\":4}]}");
            EXPECT_EQ(request.Header("X-Probe"), "yes");
            // The id is computed again from the received body, so header and body must belong
            // together.
            EXPECT_EQ(request.Header("data_block_id"), CloudDataBlockID(request.body));
        }
    std::string saved;
    EXPECT_TRUE(ReadWholeFile(cloudtests::PersistentPath() + "/Velka/proj/Analytics/remote", saved));
    EXPECT_EQ(saved, "remote bytes");
    FinishNewTestProcess();
}

TEST_F(CloudScriptingTest, ArgumentsAreCheckedInOrderBeforeTheHandler)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CloudScriptingTest.ArgumentsAreCheckedInOrderBeforeTheHandler");
    LogCapture log;
    const std::string destroyed = "NullReferenceException: CloudServiceHandler has already been destroyed";
    // Ten results, split by bars. A null argument is reported under its own name; the destroyed
    // message stands second and last.
    EXPECT_EQ(Call("Exceptions"),
              "NullReferenceException: ProjectId is null|" + destroyed + "|NullReferenceException: sessionInfo is null|" +
                  "NullReferenceException: fileName is null|NullReferenceException: data is null|" +
                  "NullReferenceException: url is null|NullReferenceException: eventData is null|" +
                  "NullReferenceException: serviceConfig is null|NullReferenceException: fileName is null|" + destroyed);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unable to initialize CloudServiceHandler"});
    FinishNewTestProcess();
}

TEST_F(CloudScriptingTest, ScriptsReadAndChangeTheSettings)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CloudScriptingTest.ScriptsReadAndChangeTheSettings");
    LogCapture log;
    // Brackets make an empty string visible. The bytes e6 97 a5 are one UTF-8 character, so the
    // URL must cross between script and native strings unharmed.
    EXPECT_EQ(Call("Settings"),
              "False True False True http://events/\xe6\x97\xa5 http://config/ [] False True | False True False False True droid [] True");
    // Read from the native objects, which shows that the script's setters changed these managers
    // and not copies.
    EXPECT_TRUE(m_Analytics->GetEnabled());
    EXPECT_EQ(m_Analytics->GetTestEventUrl(), "http://events/\xe6\x97\xa5");
    EXPECT_EQ(m_Ads->GetGameId(11), "droid");
    // Clearing bit 8 of the full mask leaves 0xFFFFFEFF: platform 8 is off and the other bits are
    // untouched.
    EXPECT_EQ(m_Ads->GetEnabledPlatforms(), 0xFFFFFFFFu & ~(1u << 8));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Error: Trying to get gameId on unsupported platform"});
    FinishNewTestProcess();
}
