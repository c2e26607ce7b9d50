#pragma once
// The cloud services' own folders and files under the persistent data
// folder. Every folder below the persistent data folder is entered relative
// to its parent's open descriptor, without following links, and only when
// it belongs to this user; folders are made 0700, files 0600. Files are
// written under a temporary name and renamed over the old one, so a crash
// leaves the old file or the new one.
// Threading: any thread; a descriptor is used by one thread at a time.
// Errors: false or -1, nothing logged (the callers report false upward).
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cloudfiles
{
// One plain path component: not empty, not "." or "..", no "/" or NUL.
bool IsPlainName(std::string_view name);

// The folder's descriptor, made (0700) when missing with create; -1 for a
// link, anything but a folder, or a folder of another user.
int OpenFolderAt(int parent, std::string_view name, bool create);
// An absolute folder made with its parents when missing; the path itself
// is followed (the user may have moved it on purpose), its contents never.
int OpenBaseFolder(const std::string& path);
// Is a folder entry there (of any kind, links not followed)?
bool EntryExistsAt(int parent, std::string_view name);
// A new folder (0700) made in one of this user's own folders, which no one
// else can put an entry in; -1 when an entry of the name is there.
int CreateFolderAt(int parent, std::string_view name);

// The same without opening the folder: true when it was made.
bool MakeFolderAt(int parent, std::string_view name);

// Writes the whole file through a temporary name; false unless every byte
// was written and the rename succeeded.
bool WriteFileAt(int folder, std::string_view name, const void* bytes, size_t size);
// Writes a new file whole, failing when one is there; for a folder no one
// else reads yet.
bool WriteNewFileAt(int folder, std::string_view name, const void* bytes, size_t size);
// The same for a file in a folder of parent that this user just made,
// without opening the folder: the path never leaves parent and no link on
// it is followed.
bool WriteNewFileBeneathAt(int parent, std::string_view folder, std::string_view name, const void* bytes, size_t size);
// A name of its own for a temporary entry beside name ("." first, so
// listings can tell it).
std::string TemporaryName(std::string_view name);
// A new folder (0700) of a short temporary name of its own ("." first) in
// parent; the name, or empty when none could be made. An entry an earlier
// run left under the name is passed over, never reused.
std::string MakeTemporaryFolderAt(int parent);
// The whole regular file of this user; false when it cannot be opened.
bool ReadFileAt(int folder, std::string_view name, std::string& out);
// A regular file of this user opened for reading (links refused); -1 when
// it cannot be opened.
int OpenFileForReadingAt(int folder, std::string_view name);

// Deletes an entry and, for a folder of this user, everything below it.
// A link is removed itself, never followed; a folder of another user is
// left alone (false).
bool RemoveTreeAt(int parent, std::string_view name);
// The same for a folder expected to hold just the named files: those go
// without a listing, and whatever else it holds as RemoveTreeAt removes it.
bool RemoveFolderOfFilesAt(int parent, std::string_view name, std::initializer_list<std::string_view> files);
// The entry names of a folder (no "." or ".."), sorted.
std::vector<std::string> ListFolder(int folder);
// Is the entry a folder of this user (links not followed)?
bool IsOwnFolderAt(int parent, std::string_view name);
// Is the entry a regular file of this user (links not followed)?
bool IsOwnFileAt(int parent, std::string_view name);
// Moves an entry within one file system; false when that fails.
bool RenameAt(int fromParent, std::string_view from, int toParent, std::string_view to);
// The same within one folder, never over an entry that is there.
bool RenameNewAt(int folder, std::string_view from, std::string_view to);

void CloseFolder(int& folder);
} // namespace cloudfiles
