// Copy and move of entries, across handlers too: a move that cannot be done
// natively becomes copy-then-delete, an existing destination may be kept as
// "D.bak" until the move succeeded, and a directory source is first renamed
// to "S.tmp" so that its deletion can be undone.
#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileAccessor.h"

namespace
{
constexpr uint64_t kCopyChunkSize = 65536;

void LogCleanupFailed(const FileEntryData& source, const FileEntryData& destination)
{
    VelkaStr message = Format("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", source.GetPath(),
                              destination.GetPath());
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
}

// Logged as severe, unlike a failed cleanup, because the previous destination is still under its
// backup name and the message is what tells where to find it.
void LogRollbackFailed(const FileEntryData& source, const FileEntryData& destination, const char* backup)
{
    VelkaStr message = Format("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
                              source.GetPath(), destination.GetPath(), backup);
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError | kSevereError);
}

// Two entries without handlers compare equal too, so a caller that goes on to use m_Handler has to
// check it for null as well.
bool SameHandlers(const FileEntryData& a, const FileEntryData& b)
{
    return a.GetHandler() == b.GetHandler() && a.GetAccessHandler() == b.GetAccessHandler();
}

// Streams the bytes through two accessors when the entries share no handler that could copy
// natively. A failure can leave a partly written destination behind; MoveByCopy deletes it, a
// plain CopyTo leaves that to its caller.
bool CopyFileContents(FileEntryData& source, FileEntryData& destination)
{
    FileAccessor in;
    FileAccessor out;
    if (!in.Open(source, kFileOpenRead, 0))
        return false;
    if (!out.Open(destination, kFileOpenWrite, 0))
        return false;
    uint64_t size = in.Size();
    // An empty source needs no buffer and no loop; the result is that of closing the destination.
    if (size == 0)
        return out.Close();
    // A small file gets a buffer of its own size. A file of 150000 bytes is read in pieces of
    // 65536, 65536 and 18928.
    uint64_t chunk = std::min(size, kCopyChunkSize);
    void* buffer = VELKA_MALLOC(kMemTempAlloc, static_cast<size_t>(chunk));
    uint64_t total = 0;
    bool writeFailed = false;
    while (total < size)
    {
        uint64_t read = 0;
        // A source that shrank meanwhile ends the copy (as a failure below).
        if (!in.Read(chunk, buffer, &read) || read == 0)
            break;
        uint64_t written = 0;
        if (!out.Write(read, buffer, &written))
        {
            writeFailed = true;
            break;
        }
        // Counts bytes written, not bytes read, so a write that succeeds but stores less than it
        // was given fails the comparison with size at the end.
        total += written;
    }
    VELKA_FREE(kMemTempAlloc, buffer);
    if (writeFailed)
        return false;
    // Closed explicitly because a failed close has to fail the copy: MoveByCopy deletes the source
    // on the strength of this result.
    bool closed = out.Close();
    return closed && total == size;
}
}

bool FileEntryData::CopyTo(FileEntryData& destination, int options)
{
    if (m_Handler == nullptr || destination.m_Handler == nullptr)
        return false;
    if (!CheckPathsFit(*this, destination, "Copy"))
        return false;
    // The result is ignored, so a destination that does not exist yet does not stop the copy.
    if (options & kFileCopyDeleteDestination)
        destination.m_Handler->Delete(destination, true);

    bool directory = m_Handler->IsDirectory(*this);
    if (!directory && (options & kFileCopySkipExistingSource) && m_Handler->Exists(*this))
        return true;

    if (directory)
    {
        // The folder has to come before the children that are copied into it.
        destination.m_Handler->CreateAsDirectory(destination);
        FileEntryInfoArray records;
        uint32_t passThrough = 0;
        // A listing that failed (a child too long to name, for one) would
        // make a copy that silently lacks files.
        if (!m_Handler->Enumerate(*this, records, false, &passThrough, 0))
        {
            destination.m_LastError = m_LastError;
            return false;
        }
        for (const FileEntryInfo& record : records)
        {
            FileEntryData childSource(record.path);
            // With source "a/b" and destination "c/d", the record "a/b/x.txt" is copied to
            // "c/d/x.txt".
            VelkaStr childPath = AppendPathName(destination.m_Path, FindLastPathComponent(record.path));
            FileEntryData childDestination(childPath.c_str());
            // Children replace what is in their way whatever options the caller passed; those
            // options apply to the top entry alone.
            if (!childSource.CopyTo(childDestination, kFileCopyDeleteDestination))
            {
                // The child entries die with this iteration, so their error is carried up to both
                // parents, the destination's first. If neither has one, the parents keep what they
                // had.
                FileSystemError error =
                    childDestination.m_LastError != kFileSystemErrorNone ? childDestination.m_LastError : childSource.m_LastError;
                if (error != kFileSystemErrorNone)
                    m_LastError = destination.m_LastError = error;
                return false;
            }
        }
        return true;
    }

    if (SameHandlers(*this, destination))
        return m_Handler->Copy(*this, destination);
    return CopyFileContents(*this, destination);
}

bool FileEntryData::MoveByCopy(FileEntryData& destination, int options)
{
    if (!CheckPathsFit(*this, destination, "Move"))
        return false;
    if (!CopyTo(destination, options))
    {
        // A failed copy of a folder may have placed some children already, hence the recursive
        // delete.
        if (!destination.Delete(true))
            LogCleanupFailed(*this, destination);
        return false;
    }

    if (m_Handler == nullptr || !m_Handler->IsDirectory(*this))
    {
        // If the source file cannot be deleted, the copy is removed instead, so that a failed move
        // leaves the file in its old place only.
        if (Delete(false))
            return true;
        if (!destination.Delete(false))
            LogCleanupFailed(*this, destination);
        return false;
    }

    VelkaStr temporaryPath = AppendPathNameExtension(m_Path, "tmp");
    FileEntryData temporary(temporaryPath.c_str());
    bool moved = false;
    // Handlers are chosen by path, so the ".tmp" name may belong to another one, and a native move
    // works only within the same pair.
    if (!SameHandlers(*this, temporary))
        m_LastError = kFileSystemErrorNotSameDevice;
    else
        moved = m_Handler->Move(*this, temporary);
    if (!moved)
    {
        if (!destination.Delete(true))
            LogCleanupFailed(*this, destination);
        return false;
    }
    if (temporary.Delete(true))
        return true;
    // The copy is complete and the source is out of the way: the move is
    // done. Restoring from the copy here could only lose data, so the
    // leftover is reported and kept.
    VelkaStr message =
        Format("Unable to delete '%s' after file move operation from '%s' to '%s'.", temporary.m_Path, m_Path, destination.m_Path);
    VELKA_ERROR_RETURN(message.c_str(), true);
}

bool FileEntryData::MoveWithBackup(FileEntryData& destination, int options)
{
    if (!CheckPathsFit(*this, destination, "Move"))
        return false;
    // The native move is tried first. Only kFileSystemErrorNotSameDevice, from the handler or set
    // here for differing handlers, leads on to the copy; any other error ends the move with
    // nothing copied.
    if (SameHandlers(*this, destination) && m_Handler != nullptr)
    {
        if (m_Handler->Move(*this, destination))
            return true;
    }
    else
        m_LastError = kFileSystemErrorNotSameDevice;
    if (m_LastError != kFileSystemErrorNotSameDevice)
        return false;

    // No backup is made when the destination is to be deleted anyway: options 2 keep one, options
    // 3 do not.
    bool wantBackup = (options & kFileCopyKeepBackup) && !(options & kFileCopyDeleteDestination) && destination.Exists();
    VelkaStr backupPath = AppendPathNameExtension(destination.m_Path, "bak");
    FileEntryData backup;
    if (wantBackup)
    {
        backup.SetPath(backupPath.c_str());
        // If the destination cannot be set aside, the move stops before the source is touched.
        if (!destination.Move(backup))
            return false;
        // The mask names three bits and the values only two of them, so kFileFlagReserved is
        // passed as cleared.
        backup.SetFlags(kFileFlagTemporary | kFileFlagDontIndex | kFileFlagReserved, kFileFlagTemporary | kFileFlagDontIndex);
    }

    if (MoveByCopy(destination, options))
    {
        // The move has already succeeded here, so a backup that cannot be deleted is logged and
        // does not change the result.
        if (wantBackup && !backup.Delete(true))
        {
            VelkaStr message = Format("Unable to delete backup after file move operation from '%s' to '%s'.", m_Path, destination.m_Path);
            DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
        }
        return true;
    }
    // MoveByCopy has by now tried to remove its partial copy, which frees the name for the backup
    // to return to.
    if (wantBackup && !backup.Move(destination))
        LogRollbackFailed(*this, destination, backup.m_Path);
    return false;
}
