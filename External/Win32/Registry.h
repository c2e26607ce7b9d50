#pragma once
// Win32 layer: the registry: the current user's keys, and the machine's
// (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT) read-only.
// Real: keys (created, opened, closed), value names and value types kept
// exactly as written, value data of any type (strings, 32- and 64-bit
// integers, bytes), access rights of a handle, case-insensitive key and value
// names (the first spelling written is kept). Persistence: one file per key
// under $XDG_CONFIG_HOME (default ~/.config) in "velka-registry", rewritten
// atomically (temporary file + rename) under an exclusive file lock, so other
// processes see either the old or the new values of a key.
// Deletion of values and of whole key trees (SHDeleteKeyA).
// Fake: the machine's roots are folders of the same store beside the user's,
// empty unless a test seeds them (Win32TestSetReadOnlyRootsWritable); without
// that, creating keys, opening with write rights or writing below them is
// ERROR_ACCESS_DENIED. There is no 32/64-bit view: KEY_WOW64_32KEY and
// KEY_WOW64_64KEY are accepted and ignored. Security attributes, key
// classes and REG_OPTION_VOLATILE are accepted and ignored (volatile keys
// persist).
//
// Threading: any thread may call; handles are not shared-state guarded
// against being closed while another thread uses them (as on Windows).
// Errors: the Windows result codes of WinTypes.h; no call throws (a failed
// allocation answers ERROR_NOT_ENOUGH_MEMORY). A key file that cannot be
// parsed, is not a regular file (a link, a pipe, a device) or is larger than
// kRegistryMaxKeyFileSize answers ERROR_BADDB and is never overwritten; so
// does a lock file that is not a regular file, and a key whose folder is
// taken by something else. A link in place of a key's folder (in any
// spelling of its name) is never followed: the key is not found and cannot
// be created, and a handle whose path has come to pass through a link
// answers ERROR_BADDB. A write that would make a key file larger than the
// bound answers ERROR_FILE_TOO_LARGE.
#include <cstdint>

#include "External/Win32/WinTypes.h"

typedef struct VelkaRegistryKey* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1

#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define DELETE 0x00010000
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// Far above what preferences need, low enough that reading a key never
// costs much memory.
constexpr uint32_t kRegistryMaxKeyFileSize = 16u << 20;

// Sub keys are separated by "\"; empty components are skipped. A null or
// empty value name names the key's default value.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        const void* securityAttributes, PHKEY result, LPDWORD disposition) noexcept;
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) noexcept;
LSTATUS RegCloseKey(HKEY key) noexcept;
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) noexcept;
// With data null, reports the size only. A buffer too small gives
// ERROR_MORE_DATA with the needed size in *dataSize.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) noexcept;

// Needs KEY_SET_VALUE; ERROR_FILE_NOT_FOUND when there is no such value.
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) noexcept;
// Deletes the sub key with its values and everything below it; needs DELETE
// on key (KEY_ALL_ACCESS has it). An empty sub key is ERROR_INVALID_PARAMETER.
LSTATUS SHDeleteKeyA(HKEY key, LPCSTR subKey) noexcept;

// Test control: lets tests seed the machine's roots (and write below them).
void Win32TestSetReadOnlyRootsWritable(bool writable) noexcept;

// Test control: the n-th key-file rewrite from now on fails (1 = the next
// one) after its temporary file was written and before it replaces the key
// file; 0 turns the failure off.
void Win32TestFailNthRegistryWrite(int n) noexcept;
