#pragma once
// What the whole-file fuzz targets share: a quiet log, a persistent manager,
// the input as a file the reader can open by path, and the check that a load
// leaves no object behind once everything is destroyed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

class FuzzedFileLoad
{
public:
    // registerClasses runs once, after the file system exists.
    FuzzedFileLoad(const char* name, void (*registerClasses)())
    {
        AddLogCallback(Quiet);
        CreateFileSystem();
        registerClasses();
        m_Manager = new PathTablePersistentManager(2);
        // The reader opens files by path, so the input lives in a memory file.
        m_Fd = memfd_create(name, 0);
        m_Path = "/proc/self/fd/" + std::to_string(m_Fd);
    }

    PersistentManager& Manager() { return *m_Manager; }
    const char* Path() const { return m_Path.c_str(); }

    // Makes the input the file's content; false when it cannot.
    bool SetInput(const uint8_t* data, size_t size) { return ftruncate(m_Fd, 0) == 0 && pwrite(m_Fd, data, size, 0) == ssize_t(size); }

    // Destroys every live object (references into other files may have
    // loaded objects there too) and aborts if any is left registered or
    // queued, then forgets the file.
    void DestroyEverythingAndCheck(int objectsBefore)
    {
        std::vector<int> live;
        for (const auto& entry : *Object::GetIDToPointerMapInternal())
            live.push_back(entry.first);
        for (int instanceID : live)
            DestroyObjectByInstanceID(instanceID);
        std::set<int> queued;
        m_Manager->GetInstanceIDsInActivationQueue(queued);
        if (!queued.empty() || Object::GetLoadedObjectCount() != objectsBefore)
            abort(); // objects left behind
        m_Manager->UnloadStream(Path(), true);
        m_Manager->RemoveInstanceIDsOfPath(Path());
    }

private:
    static bool Quiet(LogType, const char*, va_list) { return true; }

    PersistentManager* m_Manager;
    int m_Fd;
    std::string m_Path;
};
