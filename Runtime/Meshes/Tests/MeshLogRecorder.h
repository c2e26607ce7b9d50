#pragma once
#include <ostream>
// Records every log entry with the instance ID it names, through the log's
// stack-trace hook (the one place the ID reaches), for one test's lifetime.
#include <string>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"

struct LoggedEntry
{
    std::string message;
    int instanceID;
    bool operator==(const LoggedEntry& other) const { return message == other.message && instanceID == other.instanceID; }
};

inline std::ostream& operator<<(std::ostream& out, const LoggedEntry& e) { return out << '"' << e.message << "\" @" << e.instanceID; }

class MeshLogRecorder
{
public:
    MeshLogRecorder()
    {
        s_Entries.clear();
        m_Saved = GetCoreHooks();
        m_SavedType = GetStackTraceLogType();
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        CoreHooks hooks = m_Saved;
        hooks.stackTrace = &Record;
        SetCoreHooks(hooks);
    }
    ~MeshLogRecorder()
    {
        SetCoreHooks(m_Saved);
        SetStackTraceLogType(m_SavedType);
    }
    MeshLogRecorder(const MeshLogRecorder&) = delete;
    MeshLogRecorder& operator=(const MeshLogRecorder&) = delete;

    // The entries so far, then forgets them.
    std::vector<LoggedEntry> Take()
    {
        std::vector<LoggedEntry> out;
        out.swap(s_Entries);
        return out;
    }

private:
    static void Record(const VelkaStr& message, VelkaStr&, VelkaStr&, int, VelkaStr&, int&, int, int instanceID)
    {
        s_Entries.push_back({std::string(message.c_str()), instanceID});
    }
    static inline std::vector<LoggedEntry> s_Entries;
    CoreHooks m_Saved;
    int m_SavedType;
};
