#pragma once
// Hook tables: the one way a lower library calls upward. A library that
// offers upward seams has one table, a struct of function and interface
// pointers whose null default means "nothing to do"; each entry says what
// the library answers then. A higher library fills entries through its one
// list of rows (below), which the composition root installs in level order.
// Next to each table stands its entry list: every entry once, in order,
// with the subsystem expected to fill it where no built library does (one
// of the unbuilt list below), so the wiring can be walked and checked (an
// entry is filled or reserved).
// Threading: tables change on the main thread at start-up and shutdown,
// while the threads that read them are not running.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// The subsystems this player does not contain yet, the only ones an entry
// may be reserved for: (enumerator, name, the library that will build it),
// roughly in the order they are to come. When a subsystem lands its line
// goes, and every entry still reserved for it stops compiling; a
// configuration that defines the library while the line stands fails
// (cmake/UnbuiltSubsystems.cmake), so the list cannot outlive the work. Its
// backslashes stand clear of the longest line, so a line that comes or goes
// leaves the others as they are.
// clang-format off
#define VELKA_UNBUILT_SUBSYSTEMS(X)                                                                                    \
    X(ClusterRendering, "cluster rendering", "VelkaClusterRenderer")                                                   \
    X(OcclusionCulling, "occlusion culling", "VelkaCameraOcclusion")
// clang-format on

enum class UnbuiltSubsystem
{
#define VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_(id, name, library) id,
    VELKA_UNBUILT_SUBSYSTEMS(VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_)
#undef VELKA_UNBUILT_SUBSYSTEM_ENUMERATOR_
};

inline constexpr const char* kUnbuiltSubsystemNames[] = {
#define VELKA_UNBUILT_SUBSYSTEM_NAME_(id, name, library) name,
    VELKA_UNBUILT_SUBSYSTEMS(VELKA_UNBUILT_SUBSYSTEM_NAME_)
#undef VELKA_UNBUILT_SUBSYSTEM_NAME_
};

// The library (CMake target) that will build each subsystem of the list.
inline constexpr const char* kUnbuiltSubsystemLibraries[] = {
#define VELKA_UNBUILT_SUBSYSTEM_LIBRARY_(id, name, library) library,
    VELKA_UNBUILT_SUBSYSTEMS(VELKA_UNBUILT_SUBSYSTEM_LIBRARY_)
#undef VELKA_UNBUILT_SUBSYSTEM_LIBRARY_
};

constexpr const char* UnbuiltSubsystemName(UnbuiltSubsystem subsystem) { return kUnbuiltSubsystemNames[static_cast<size_t>(subsystem)]; }

struct HookEntry
{
    const char* name;
    size_t offset;
    size_t size;
    // The subsystem that will fill the entry (its name in the list above);
    // null when a built library does.
    const char* reserved;
};

#define VELKA_HOOK_ENTRY_(Table, field, reserved) \
    HookEntry { #field, offsetof(Table, field), sizeof(std::declval <Table&>().field), reserved }
// An entry that a built library fills.
#define VELKA_HOOK(Table, field) VELKA_HOOK_ENTRY_(Table, field, nullptr)
// An entry that waits for a subsystem of the list: reserved(Audio) names it;
// a name the list does not hold does not compile.
#define VELKA_RESERVED_HOOK(Table, field, subsystem) VELKA_HOOK_ENTRY_(Table, field, UnbuiltSubsystemName(UnbuiltSubsystem::subsystem))

// True when the entries cover the table exactly, in order and without gaps,
// so an entry added to the struct and not to its list fails to compile.
template<size_t N>
constexpr bool HookEntriesCoverTable(const HookEntry (&entries)[N], size_t tableSize)
{
    size_t next = 0;
    for (const HookEntry& entry : entries)
    {
        if (entry.offset != next)
            return false;
        next += entry.size;
    }
    return next == tableSize;
}

// An uninstaller's step: empties the entry only while it still holds what
// this installer put there, so another library's later value survives.
template<class T>
void ClearHookIf(T& entry, std::type_identity_t<T> installed)
{
    if (entry == installed)
        entry = nullptr;
}

// Installers as rows. A providing library lists what it puts where, once:
//     constexpr HookRow kRows[] = {
//         VELKA_HOOK_ROW(SceneHooks, tagIndexOfName, &TagIndexOf),
//     };
// and InstallHookRows / UninstallHookRows walk the list: each row reads its
// table, changes its one entry and writes the table back; uninstalling
// empties an entry only while it still holds the row's value. A table is
// named to the rows by VELKA_HOOK_TABLE_ACCESS(Table, Get, Set) next to it.
template<class Table>
struct HookTableAccess;

#define VELKA_HOOK_TABLE_ACCESS(Table, getter, setter)           \
    template<>                                                   \
    struct HookTableAccess<Table>                                \
    {                                                            \
        static Table Read() { return getter(); }                 \
        static void Write(const Table& table) { setter(table); } \
    }

struct HookRow
{
    const char* table;
    const char* entry;
    size_t offset;
    void (*install)();
    void (*uninstall)();
    // Whether the entry holds this row's value now.
    bool (*installed)();
};

#define VELKA_HOOK_ROW(Table, field, value)                       \
    HookRow                                                       \
    {                                                             \
#Table, #field, offsetof(Table, field),                         \
        [] {                                                            \
            Table table_ = HookTableAccess<Table>::Read();              \
            table_.field = value;                                       \
            HookTableAccess<Table>::Write(table_);                      \
        },                                                              \
        [] {                                                            \
            Table table_ = HookTableAccess<Table>::Read();              \
            ClearHookIf(table_.field, value);                           \
            HookTableAccess<Table>::Write(table_);                      \
        },                                                              \
        [] { return HookTableAccess<Table>::Read().field == value; } \
    }

template<size_t N>
constexpr std::span<const HookRow> HookRows(const HookRow (&rows)[N])
{
    return std::span<const HookRow>(rows, N);
}

// One list made of several, in order: for a library whose rows stand in
// more than one file. Kept by the caller (made once, at first use).
inline std::vector<HookRow> JoinHookRows(std::initializer_list<std::span<const HookRow>> lists)
{
    std::vector<HookRow> rows;
    for (std::span<const HookRow> list : lists)
        rows.insert(rows.end(), list.begin(), list.end());
    return rows;
}

inline void InstallHookRows(std::span<const HookRow> rows)
{
    for (const HookRow& row : rows)
        row.install();
}

// Backwards, so an entry two rows of the list set ends as it was before.
inline void UninstallHookRows(std::span<const HookRow> rows)
{
    for (size_t i = rows.size(); i-- > 0;)
        rows[i].uninstall();
}

// One table as the wiring check sees it.
struct HookTableView
{
    const char* name;
    const void* table;
    const HookEntry* entries;
    size_t entryCount;
};

template<class Table, size_t N>
HookTableView ViewHookTable(const char* name, const Table& table, const HookEntry (&entries)[N])
{
    return HookTableView{name, &table, entries, N};
}

// Whether an entry holds anything (a function or interface pointer, or a
// record of them): any byte that is not zero.
inline bool IsHookEntryFilled(const HookTableView& view, const HookEntry& entry)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(view.table) + entry.offset;
    for (size_t i = 0; i < entry.size; ++i)
        if (bytes[i] != 0)
            return true;
    return false;
}
