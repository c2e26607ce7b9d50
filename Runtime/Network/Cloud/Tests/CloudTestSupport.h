#pragma once
// The cloud tests' common ground: the persistent data folder in a fresh
// temporary folder, a clock the test moves, the handler ticked until a
// condition holds, and the files of the archive read back.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace cloudtests
{
inline std::string& PersistentPath()
{
    static std::string path;
    return path;
}
inline std::string PersistentPathSource() { return PersistentPath(); }

inline std::atomic<double>& Now()
{
    static std::atomic<double> now{1000.0};
    return now;
}
inline double NowSource() { return Now().load(); }

class CloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        PersistentPath() = m_Folder.PathOf("persistent");
        CloudServiceHandler::SetPersistentDataPathForTests(&PersistentPathSource);
        Now() = 1000.0;
        SetTimeSinceStartupFunctionForTests(&NowSource);
    }
    void TearDown() override
    {
        for (CloudServiceHandler* handler : m_Handlers)
            handler->Release();
        m_Handlers.clear();
        SetTimeSinceStartupFunctionForTests(nullptr);
        CloudServiceHandler::SetPersistentDataPathForTests(nullptr);
    }

    // A handler of type 1 the test owns, initialised for project "proj".
    CloudServiceHandler* MakeHandler(const std::string& project = "proj", int type = kCloudServiceAnalytics)
    {
        CloudServiceHandler* handler = new CloudServiceHandler();
        handler->SetServiceType(type);
        m_Handlers.push_back(handler);
        EXPECT_TRUE(handler->Initialize(project));
        return handler;
    }

    // Ticks (and lets the worker run) until the condition holds; false after 20 s.
    template<class Condition>
    static bool TickUntil(CloudServiceHandler& handler, Condition condition)
    {
        return WaitUntil(
            [&] {
                handler.GetScheduler().WaitForIdle();
                handler.Tick();
                handler.GetScheduler().WaitForIdle();
                return condition();
            },
            20);
    }

    std::filesystem::path ServiceFolder(const std::string& project = "proj", const std::string& service = "Analytics") const
    {
        return std::filesystem::path(PersistentPath()) / "Velka" / project / service;
    }
    std::filesystem::path Archive(const std::string& project = "proj") const { return ServiceFolder(project) / "ArchivedEvents"; }
    std::vector<std::string> ArchiveEntries(const std::string& project = "proj") const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Archive(project), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder m_Folder{"velka-cloud"};
    std::vector<CloudServiceHandler*> m_Handlers;
};

inline CloudEventRef Event(const std::string& text, uint32_t flags = 0)
{
    return std::make_shared<const CloudEvent>(CloudEvent{text, flags});
}
} // namespace cloudtests
