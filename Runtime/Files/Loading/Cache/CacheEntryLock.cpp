/*
 * Keeps "__lock" open from constructor to destructor, so that the entry folder counts as locked in
 * between.
 */
#include "Runtime/Files/Loading/Cache/CacheEntryLock.h"

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"

CacheEntryLock::CacheEntryLock(const Hash128& versionHash, std::vector<VelkaStr> names, const VelkaStr& folder)
    : m_VersionHash(versionHash), m_Names(std::move(names)), m_Folder(folder)
{
    const VelkaStr path = AppendPathName(m_Folder, "__lock");
    if (!IsFileCreated(path.c_str()))
        EnsureFileExists(path.c_str());
    // The open is read-only, hence the creation above; whether it worked shows in IsHeld.
    m_File.Open(path.c_str(), kFileOpenRead);
}

CacheEntryLock::~CacheEntryLock()
{
    if (m_File.IsValid())
        m_File.Close();
    DeleteFileOrDirectory(AppendPathName(m_Folder, "__lock").c_str(), false);
}
