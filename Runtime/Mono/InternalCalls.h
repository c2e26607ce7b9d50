#pragma once
// Internal calls: the native functions behind managed methods declared
// "extern" with MethodImplOptions.InternalCall. Bindings come in tables (a
// null-ended name array beside a function array); the core tables run in
// the fixed order of the core registrar list. Subsystems add a registration
// function here; the root-domain set-up runs every added one, in the order
// added, once the domain exists.
//
// Threading: AddInternalCallRegistration and AddCoreInternalCallTable on the
// main thread before the runtime is loaded; the registrations run on the
// main thread.
// Errors: none; a name registered twice keeps the later function (tests
// check that no name is in two tables).
#include "Runtime/Mono/MonoTypes.h"

// A bindings table: the registered names ("Namespace.Class::Method") ended
// by null, and beside them one function per name; function i binds name i.
struct InternalCallTable
{
    const char* const* names;
    const void* const* functions;
};
// Walks the names to the null entry; each name is added to the runtime
// (raw when RawInternalCalls.h lists it).
void RegisterInternalCallTable(const InternalCallTable& table);

#define VELKA_ICALL_NAME(name, function) name,
#define VELKA_ICALL_FUNCTION(name, function) reinterpret_cast<const void*>(&function),
// Defines the table `table` from one list LIST(X) of rows
// X("Namespace.Class::Method", function), each name written out whole.
#define VELKA_INTERNAL_CALL_TABLE(table, LIST)                                                                    \
    namespace                                                                                                     \
    {                                                                                                             \
    const char* const table##Names[] = {LIST(VELKA_ICALL_NAME) nullptr};                                          \
    const void* const table##Functions[] = {LIST(VELKA_ICALL_FUNCTION)};                                          \
    static_assert(sizeof(table##Names) == sizeof(table##Functions) + sizeof(const char*), "a name per function"); \
    }                                                                                                             \
    extern const InternalCallTable table;                                                                         \
    const InternalCallTable table = {table##Names, table##Functions};

// The five bodies that managed methods which do nothing in this player share
// (their arguments are ignored): nothing; 0 (null for a reference or string);
// false twice; 0.0.
namespace SharedInternalCall
{
void DoNothing();
void* ReturnZero();
bool ReturnFalse();
bool ReturnFalseAgain();
float ReturnZeroFloat();
} // namespace SharedInternalCall

// The core registrar list: 52 slots run in order, each holding the tables
// of its classes (none where the subsystem is not built yet).
inline constexpr int kCoreRegistrarCount = 52;
inline constexpr int kMaxTablesPerCoreSlot = 16;
// The tables of a slot, in order, ended by null: this library's own, then
// those added from the libraries above it. slot: 1..52; null outside.
// count receives the number of tables.
const InternalCallTable* const* GetCoreInternalCallTables(int slot, int& count);
// A library above this one puts its table into its slot (start-up, before
// the runtime loads). Adding a table twice changes nothing; a full slot or a
// slot outside 1..52 is a programming error and the table is dropped.
void AddCoreInternalCallTable(int slot, const InternalCallTable* table);
void RemoveCoreInternalCallTable(int slot, const InternalCallTable* table);
// Runs the core registrar list in order, then the tables of module classes
// whose bindings this library keeps until their module takes them.
void RegisterCoreInternalCalls();
// Those module-class tables, ended by null.
const InternalCallTable* const* GetScriptingModuleClassTables();
// A module whose own tables list the names of one of them takes it over
// (start-up, before the runtime loads): it is no longer registered here.
void TakeOverScriptingModuleClassTable(const InternalCallTable* table);
void ReturnScriptingModuleClassTable(const InternalCallTable* table);

using InternalCallRegistration = void (*)();
// Adding the same function again changes nothing.
void AddInternalCallRegistration(InternalCallRegistration registration);
void RemoveInternalCallRegistration(InternalCallRegistration registration);

// name: "Namespace.Class::Method".
void RegisterInternalCall(const char* name, const void* function);
// The same for a native function of any signature.
template<class Result, class... Arguments>
void RegisterInternalCall(const char* name, Result (*function)(Arguments...))
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
// Runs every added registration (the root-domain set-up, once).
void RegisterScriptingInternalCalls();

// The managed string argument of an internal call.
#include "Runtime/Core/Containers/VelkaStr.h"
struct ICallString
{
    MonoString* str = nullptr;

    bool IsNull() const { return str == nullptr; }
    // The string's length word; 0 for null.
    int Length() const;
    VelkaStr AsUTF8() const;
    VelkaStr ToString() const { return AsUTF8(); }
};
static_assert(sizeof(ICallString) == sizeof(MonoString*), "an internal call receives the string as one reference");
