#pragma once
// The folders scripts read: the data folder, its "StreamingAssets" folder,
// the persistent data folder and the temporary cache folder; the last two
// live under a base folder, named by the company and product, and are made
// on demand.
// The data folder and the names come from FilesHooks (Runtime/Files/FilesHooks.h);
// the local-low folder is $XDG_CONFIG_HOME (else ~/.config) and the
// temporary folder $TMPDIR (else the system's).
// Threading: main thread (the hooks are set at start-up or by a test).
// Errors: a folder that cannot be made gives an empty path; nothing is logged.
#include "Runtime/Core/Containers/VelkaStr.h"

// Base folders in place of the two defaults; null puts a default back.
using ApplicationFolderFunction = VelkaStr (*)();
void SetApplicationFoldersForTests(ApplicationFolderFunction localLowFolder, ApplicationFolderFunction temporaryFolder);

VelkaStr GetDataPath();
VelkaStr GetStreamingAssetsPath();

// A resource file named by the game's stored data (a clip's audio data): a
// relative name lies in the data folder, an "archive:/" name in a mounted
// archive. The file, with "." and ".." resolved and links followed, must lie
// inside the data folder or the streaming-assets folder; empty when it lies
// outside both (or no data folder is known). Nothing is logged.
VelkaStr ResolveDataResourcePath(const char* stored);
VelkaStr GetPersistentDataPath();
VelkaStr GetTemporaryCachePath();

// company "/" product, each sanitised by the legacy or the standard rule.
VelkaStr GetCompanyProductPath(bool legacy);
// Every character other than an ASCII letter, digit or white space becomes "_".
VelkaStr SanitizePathComponent(const char* text);
// The older rule, kept so that folders made under it are still found: the
// character after each character the standard rule refuses becomes "_" (the
// refused ones stay; the first character is never replaced).
VelkaStr SanitizePathComponentLegacy(const char* text);

// The defaults of the two base folders.
VelkaStr DefaultLocalLowFolder();
VelkaStr DefaultTemporaryFolder();
// The user's cache folder, which the on-disk caches live under:
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; empty without
// either. Not made here.
VelkaStr DefaultUserCacheFolder();
