/*
 * Answers which managed objects are reachable from given roots or from static fields, and reports
 * those passing a class filter in batches. calculation_begin has TakeRecord list the static slots,
 * publish the record through s_Recording and force a collection; OnCollectorEvent, called during
 * it, fills the record. Back in TakeRecord, the raw addresses are sorted and turned into node
 * indices, which WalkFrom then follows for each question. Begin must come first and end last,
 * since end flushes leftover reports and hands the record back as the spare. Without a record, the
 * same questions go through ReportLive and the live-object source. The globals are shared without
 * a lock.
 */
#include "Runtime/Mono/ScriptingLiveness.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sys/mman.h>
#include <unordered_map>
#include <unordered_set>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoStandIns.h"

// mono_profiler_create wants a pointer to this type, which the embedder defines. The callback
// ignores it and finds its data through s_Recording.
struct MonoProfiler
{
    int unused = 0;
};

namespace
{
// ECMA-335: the TypeDef table, field attributes, element types.
constexpr int kTypeDefTable = 0x02;
// A token is this value combined with a row number: row 5 gives 0x02000005.
constexpr uint32_t kTypeDefToken = 0x02000000;
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldLiteral = 0x40;
constexpr int kElementObject = 0x1c;
constexpr int kElementArray = 0x14;
// Marks a reference whose target has no node in the record; walks skip such edges.
constexpr uint32_t kNoNode = UINT32_MAX;

// Storage that is safe to grow while the world is stopped: a stopped thread
// may hold the allocator's lock, so the record never calls malloc then.
template<class T>
class MappedArray
{
public:
    MappedArray() = default;
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    ~MappedArray()
    {
        if (m_Data != nullptr)
            munmap(m_Data, m_Capacity * sizeof(T));
    }

    // On false the array keeps its old contents and size, so what was stored before stays
    // readable.
    bool push_back(const T& value)
    {
        if (m_Size == m_Capacity && !Grow())
            return false;
        m_Data[m_Size++] = value;
        return true;
    }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    // Keeps the pages: the next record fills them without faulting them in.
    void clear() { m_Size = 0; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T& back() { return m_Data[m_Size - 1]; }

private:
    bool Grow()
    {
        // The first mapping holds 65536 elements, and each later one doubles that. mremap may move
        // the pages and runs no constructors, so T must be a type that can be moved as plain
        // bytes. On failure the old mapping and capacity stay in force.
        const size_t capacity = m_Capacity == 0 ? (size_t(1) << 16) : m_Capacity * 2;
        void* grown = m_Data == nullptr ? mmap(nullptr, capacity * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                        : mremap(m_Data, m_Capacity * sizeof(T), capacity * sizeof(T), MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            return false;
        m_Data = static_cast<T*>(grown);
        m_Capacity = capacity;
        return true;
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// The node's references are the edgeCount entries of HeapRecord::references from firstEdge on.
// With firstEdge 7 and edgeCount 3 they are entries 7, 8 and 9, and the same indices apply to
// targets.
struct HeapNode
{
    MonoObject* object;
    MonoClass* klass;
    size_t firstEdge;
    uint32_t edgeCount;
};

// What one full collection left: every object and its references, and the
// values of the static roots, all taken while the world stood.
struct HeapRecord
{
    std::vector<MonoObject**> staticSlots; // prepared before the collection
    pthread_t thread{};
    bool taken = false;
    bool failed = false;
    MappedArray<HeapNode> nodes;
    MappedArray<MonoObject*> references;
    MappedArray<MonoObject*> staticValues;

    // Built after the world restarted.
    std::vector<std::pair<MonoObject*, uint32_t>> byAddress;
    std::vector<uint32_t> targets; // per reference: its node, or kNoNode

    // The mapped arrays keep their pages, while the slots and addresses of the old heap are
    // dropped. The thread is left alone because TakeRecord sets it before each collection.
    void Clear()
    {
        staticSlots.clear();
        taken = false;
        failed = false;
        nodes.clear();
        references.clear();
        staticValues.clear();
        byAddress.clear();
        targets.clear();
    }

    // Needs byAddress sorted. Searching for the pair (object, 0) lands on the object's own entry
    // whatever its index is, because no index is below 0.
    uint32_t Find(MonoObject* object) const
    {
        auto found = std::lower_bound(byAddress.begin(), byAddress.end(), std::make_pair(object, uint32_t(0)));
        return found != byAddress.end() && found->first == object ? found->second : kNoNode;
    }
};

// Non-null only while TakeRecord runs its collection. The callback stays registered afterwards, so
// this pointer is what tells it whether a record is wanted.
std::atomic<HeapRecord*> s_Recording{nullptr};
// The record of the last calculation, kept for the next one.
HeapRecord* s_SpareRecord = nullptr;
// Created at the first record and reused, so the callback is registered once until
// ResetScriptingLiveness clears the handle.
MonoProfilerHandle s_Profiler = nullptr;
MonoProfiler s_ProfilerRecord;
LivenessStaticImageSource s_StaticImageSource = nullptr;
bool s_FailNextRecord = false;
bool s_LastHadRecord = false;

// Called by the heap walk for each object. Failure is kept in record.failed rather than returned,
// and the remaining calls then leave at once.
int RecordObject(MonoObject* object, MonoClass* klass, uintptr_t, uintptr_t count, MonoObject** references, uintptr_t*, void* userData)
{
    HeapRecord& record = *static_cast<HeapRecord*>(userData);
    if (record.failed)
        return 0;
    // An object with many references comes in several calls, one after
    // the other.
    if (record.nodes.empty() || record.nodes.back().object != object)
        if (!record.nodes.push_back({object, klass, record.references.size(), 0}))
        {
            record.failed = true;
            return 0;
        }
    for (uintptr_t i = 0; i < count; ++i)
        if (!record.references.push_back(references[i]))
        {
            record.failed = true;
            return 0;
        }
    // Later calls for the same object only append, so its edges stay contiguous. Three calls with
    // 128, 128 and 44 references give one node with an edgeCount of 300.
    record.nodes.back().edgeCount += uint32_t(count);
    return 0;
}

// The world is stopped and the heap just collected: nothing here may call
// back into the runtime but its heap walk, nor allocate through malloc.
void OnCollectorEvent(MonoProfiler*, int event, uint32_t generation, int)
{
    HeapRecord* record = s_Recording.load(std::memory_order_acquire);
    // Ignores events that are not this record's: no record wanted, one already taken, another
    // phase of the collection, a younger generation, or a collection run by a different thread.
    if (record == nullptr || record->taken || event != kMonoGCEventPreStartWorld || int(generation) < monoapi::mono_gc_max_generation() ||
        !pthread_equal(pthread_self(), record->thread))
        return;
    // Set before the walk, so taken says only that the event came; whether the data is complete is
    // told by failed.
    record->taken = true;
    // Reading the slots now, after objects have moved, yields the same addresses the heap walk
    // reports. staticSlots itself is only read, since growing it would call malloc.
    for (MonoObject** slot : record->staticSlots)
        if (*slot != nullptr && !record->staticValues.push_back(*slot))
            record->failed = true;
    monoapi::mono_gc_walk_heap(0, &RecordObject, record);
}

bool IsReferenceType(MonoType* type)
{
    switch (monoapi::mono_type_get_type(type))
    {
    case kScriptingTypeClass:
    case kElementObject:
    case kScriptingTypeSZArray:
    case kElementArray: return true;
    // A generic instance may be either kind, so its class decides: List<int> is a reference,
    // Nullable<int> is not.
    case kScriptingTypeGenericInstance:
    {
        MonoClass* klass = monoapi::mono_class_from_mono_type(type);
        return klass != nullptr && !monoapi::mono_class_is_valuetype(klass);
    }
    default: return false;
    }
}

// Enums share the value type code but hold no references, so they are left out.
bool IsStructType(MonoType* type)
{
    const int code = monoapi::mono_type_get_type(type);
    if (code != kScriptingTypeValueType && code != kScriptingTypeGenericInstance)
        return false;
    MonoClass* klass = monoapi::mono_class_from_mono_type(type);
    return klass != nullptr && monoapi::mono_class_is_valuetype(klass) && !monoapi::mono_class_is_enum(klass);
}

// The reference slots inside a struct stored at base (its fields' offsets
// count the object header a boxed copy would have).
void AddStructSlots(char* base, MonoClass* klass, int depth, std::vector<MonoObject**>& slots)
{
    // The struct in the static field is depth 0, so structs down to depth 8 are searched and
    // deeper ones add no slots.
    if (depth > 8)
        return;
    void* iterator = nullptr;
    while (MonoClassField* field = monoapi::mono_class_get_fields(klass, &iterator))
    {
        // A static field is not stored inside the struct. Skipping it also keeps a struct with a
        // static field of its own type from recursing into itself.
        if ((monoapi::mono_field_get_flags(field) & kFieldStatic) != 0)
            continue;
        MonoType* type = monoapi::mono_field_get_type(field);
        // With a 16-byte header, a field at offset 24 lies 8 bytes after base, because the struct
        // here is stored without a header.
        char* at = base + monoapi::mono_field_get_offset(field) - kMonoObjectHeaderSize;
        if (IsReferenceType(type))
            slots.push_back(reinterpret_cast<MonoObject**>(at));
        else if (IsStructType(type))
            AddStructSlots(at, monoapi::mono_class_from_mono_type(type), depth + 1, slots);
    }
}

// The static storage of a class is fixed memory, so its slots can be read
// after the collection has moved what they point at.
void AddStaticSlots(MonoDomain* domain, MonoClass* klass, std::vector<MonoObject**>& slots)
{
    // A generic definition has no static storage; only its closed instances do.
    if (monoapi::mono_class_is_generic(klass))
        return;
    // The first pass looks only for a field worth reading. mono_class_vtable may have to build the
    // vtable, so classes without such a field never ask for it.
    bool any = false;
    void* iterator = nullptr;
    while (MonoClassField* field = monoapi::mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = monoapi::mono_field_get_flags(field);
        MonoType* type = monoapi::mono_field_get_type(field);
        // Literal fields are compile-time constants and have no storage to read.
        if ((flags & kFieldStatic) != 0 && (flags & kFieldLiteral) == 0 && (IsReferenceType(type) || IsStructType(type)))
        {
            any = true;
            break;
        }
    }
    if (!any)
        return;
    MonoVTable* vtable = monoapi::mono_class_vtable(domain, klass);
    char* data = vtable != nullptr ? static_cast<char*>(monoapi::mono_vtable_get_static_field_data(vtable)) : nullptr;
    if (data == nullptr)
        return;
    iterator = nullptr;
    while (MonoClassField* field = monoapi::mono_class_get_fields(klass, &iterator))
    {
        const uint32_t flags = monoapi::mono_field_get_flags(field);
        const int offset = monoapi::mono_field_get_offset(field);
        // Thread and context statics live elsewhere (offset -1).
        if ((flags & kFieldStatic) == 0 || (flags & kFieldLiteral) != 0 || offset < 0)
            continue;
        MonoType* type = monoapi::mono_field_get_type(field);
        // A static struct lies unboxed in the class's data, so its own address serves as the base
        // for AddStructSlots.
        if (IsReferenceType(type))
            slots.push_back(reinterpret_cast<MonoObject**>(data + offset));
        else if (IsStructType(type))
            AddStructSlots(data + offset, monoapi::mono_class_from_mono_type(type), 0, slots);
    }
}

// Runs before the collection because it calls into the runtime and grows a vector, neither of
// which is allowed while the world is stopped. Without an image source the list stays empty, and
// the statics question then finds no roots in the record.
void PrepareStaticSlots(std::vector<MonoObject**>& slots)
{
    if (s_StaticImageSource == nullptr)
        return;
    std::vector<MonoImage*> images;
    s_StaticImageSource(images);
    MonoDomain* domain = monoapi::mono_domain_get();
    for (MonoImage* image : images)
    {
        if (image == nullptr)
            continue;
        // Rows count from 1, so an image with a single row has no classes to visit here.
        const int rows = monoapi::mono_image_get_table_rows(image, kTypeDefTable);
        // Row 1 is the module's own type.
        for (int row = 2; row <= rows; ++row)
            if (MonoClass* klass = monoapi::mono_class_get(image, kTypeDefToken | uint32_t(row)))
                AddStaticSlots(domain, klass, slots);
    }
}

// Fills the record and indexes it. On false the record may be partly filled, and the caller must
// clear it before reuse.
bool TakeRecord(HeapRecord& record)
{
    if (s_FailNextRecord)
    {
        s_FailNextRecord = false;
        return false;
    }
    if (s_Profiler == nullptr)
    {
        s_Profiler = monoapi::mono_profiler_create(&s_ProfilerRecord);
        if (s_Profiler == nullptr)
            return false;
        monoapi::mono_profiler_set_gc_event_callback(s_Profiler, &OnCollectorEvent);
    }
    // Slots and thread must be set before the record is published, because the callback reads
    // both.
    PrepareStaticSlots(record.staticSlots);
    record.thread = pthread_self();
    s_Recording.store(&record, std::memory_order_release);
    monoapi::mono_gc_collect(monoapi::mono_gc_max_generation());
    // Withdrawn straight after the collection, so that later collections leave the record alone.
    s_Recording.store(nullptr, std::memory_order_release);
    // Not taken means no matching event came during the collection; failed means the memory for
    // the record ran out.
    if (!record.taken || record.failed)
        return false;

    record.byAddress.reserve(record.nodes.size());
    for (size_t i = 0; i < record.nodes.size(); ++i)
        record.byAddress.emplace_back(record.nodes[i].object, uint32_t(i));
    // Sorting makes Find a binary search while each pair keeps its node index. Nodes at 0x30 and
    // 0x10 become (0x10, 1) and (0x30, 0), so Find(0x30) gives 0.
    std::sort(record.byAddress.begin(), record.byAddress.end());
    // Each reference is looked up once here, so walks follow indices instead of searching at every
    // edge.
    record.targets.resize(record.references.size());
    for (size_t i = 0; i < record.references.size(); ++i)
        record.targets[i] = record.Find(record.references[i]);
    return true;
}
}

// One calculation from begin to end. With a record, visited is what keeps objects from being
// reported twice; seen does so for objects that have no node. Both last across questions, so a
// later root reports only what earlier ones did not reach.
struct LivenessState
{
    MonoClass* filter = nullptr;
    size_t capacity = 1;
    LivenessReportCallback report = nullptr;
    void* userData = nullptr;
    LivenessWorldCallback onWorldStop = nullptr;
    LivenessWorldCallback onWorldStart = nullptr;
    std::vector<void*> pending;
    // Objects outside the record (or all, without one) reported so far.
    std::unordered_set<MonoObject*> seen;
    bool liveObjectsReported = false;

    // Null when the calculation runs without a record. Otherwise the state owns it until
    // free_struct makes it the spare.
    HeapRecord* record = nullptr;
    std::vector<uint8_t> visited;
    std::vector<uint32_t> stack;
    // The filter's answer per class, so the runtime is asked once for each class met.
    std::unordered_map<MonoClass*, bool> filtered;
};

namespace
{
// The array passed to the callback is the pending list itself, which is emptied right after the
// call.
void FlushLiveness(LivenessState* state)
{
    if (!state->pending.empty() && state->report != nullptr)
        state->report(state->pending.data(), static_cast<int>(state->pending.size()), state->userData);
    state->pending.clear();
}

// With a capacity of 2, three objects arrive as a batch of two at once and a batch of one at the
// next flush.
void Report(LivenessState* state, MonoObject* object)
{
    state->pending.push_back(object);
    if (state->pending.size() >= state->capacity)
        FlushLiveness(state);
}

bool PassesFilter(LivenessState* state, MonoClass* klass)
{
    if (state->filter == nullptr)
        return true;
    auto found = state->filtered.find(klass);
    if (found != state->filtered.end())
        return found->second;
    // The final 0 leaves interfaces out of the test, so only base classes count. A null class
    // fails a set filter.
    const bool passes = klass != nullptr && monoapi::mono_class_is_subclass_of(klass, state->filter, 0) != 0;
    state->filtered.emplace(klass, passes);
    return passes;
}

void ReportLive(MonoObject* object, void* context)
{
    LivenessState* state = static_cast<LivenessState*>(context);
    // The object enters seen before the filter is asked, so a rejected one is not tested again
    // either.
    if (object == nullptr || !state->seen.insert(object).second)
        return;
    if (PassesFilter(state, monoapi::mono_object_get_class(object)))
        Report(state, object);
}

void ReportLiveObjectsOnce(LivenessState* state)
{
    if (state->liveObjectsReported)
        return;
    // Both kinds of question can get here, but the source already offers everything the first
    // time.
    state->liveObjectsReported = true;
    if (ScriptingLiveObjectSource source = GetScriptingLiveObjectSource())
        source(&ReportLive, state);
}

// Everything the record shows reachable from one object, each object once
// per calculation; what passes the filter is reported, and the walk goes on
// through it (a script object reached from another reaches on too).
void WalkFrom(LivenessState* state, MonoObject* root)
{
    HeapRecord& record = *state->record;
    const uint32_t start = record.Find(root);
    // An object absent from the record, such as one created after the collection, has no known
    // references, so it is reported alone.
    if (start == kNoNode)
    {
        ReportLive(root, state);
        return;
    }
    if (state->visited[start])
        return;
    state->visited[start] = 1;
    state->stack.push_back(start);
    // An explicit stack keeps long chains, such as a linked list, from exhausting the native
    // stack.
    while (!state->stack.empty())
    {
        const HeapNode& node = record.nodes[state->stack.back()];
        state->stack.pop_back();
        if (PassesFilter(state, node.klass))
            Report(state, node.object);
        for (uint32_t i = 0; i < node.edgeCount; ++i)
        {
            const uint32_t target = record.targets[node.firstEdge + i];
            if (target != kNoNode && !state->visited[target])
            {
                // Marked when pushed, not when popped, so an object reached by two paths is
                // stacked once and cycles come to an end.
                state->visited[target] = 1;
                state->stack.push_back(target);
            }
        }
    }
}
}

namespace StandIn
{
LivenessState* mono_velka_liveness_allocate_struct(MonoClass* filter, uint32_t capacity, LivenessReportCallback report, void* userData,
                                                   LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart)
{
    LivenessState* state = new LivenessState;
    state->filter = filter;
    // A capacity of 0 becomes 1, which reports each object as soon as it is found.
    state->capacity = std::max<uint32_t>(capacity, 1);
    state->report = report;
    state->userData = userData;
    state->onWorldStop = onWorldStop;
    state->onWorldStart = onWorldStart;
    return state;
}

void mono_velka_liveness_free_struct(LivenessState* state)
{
    if (state == nullptr)
        return;
    if (state->record != nullptr)
    {
        // Cleared before being kept, so no stale address survives into the next calculation, while
        // its mapped pages do.
        state->record->Clear();
        delete s_SpareRecord;
        s_SpareRecord = state->record;
    }
    delete state;
}

// Only notifies the caller. The real stop happens inside the collection that TakeRecord starts.
void mono_velka_liveness_stop_gc_world(LivenessState* state)
{
    if (state != nullptr && state->onWorldStop != nullptr)
        state->onWorldStop();
}

void mono_velka_liveness_start_gc_world(LivenessState* state)
{
    if (state != nullptr && state->onWorldStart != nullptr)
        state->onWorldStart();
}

void mono_velka_liveness_finalize(LivenessState* state)
{
    if (state != nullptr)
        FlushLiveness(state);
}

LivenessState* mono_velka_liveness_calculation_begin(MonoClass* filter, uint32_t capacity, LivenessReportCallback report, void* userData,
                                                     LivenessWorldCallback onWorldStop, LivenessWorldCallback onWorldStart)
{
    LivenessState* state = mono_velka_liveness_allocate_struct(filter, capacity, report, userData, onWorldStop, onWorldStart);
    mono_velka_liveness_stop_gc_world(state);
    HeapRecord* record = s_SpareRecord != nullptr ? s_SpareRecord : new HeapRecord;
    // The spare leaves the global while in use, so the record has one owner at a time: the state
    // on success, the global again on failure.
    s_SpareRecord = nullptr;
    if (TakeRecord(*record))
    {
        state->record = record;
        // One flag per node, so it has to be sized after the record is complete.
        state->visited.assign(record->nodes.size(), 0);
    }
    else
    {
        record->Clear();
        s_SpareRecord = record;
    }
    s_LastHadRecord = state->record != nullptr;
    return state;
}

void mono_velka_liveness_calculation_end(LivenessState* state)
{
    if (state == nullptr)
        return;
    // Flushing comes first because freeing the state drops pending objects unreported; the start
    // callback runs while the state still exists.
    mono_velka_liveness_finalize(state);
    mono_velka_liveness_start_gc_world(state);
    mono_velka_liveness_free_struct(state);
}

// Reports arrive during the call that finds them: the caller marks what
// they reach before it asks the next question.
void mono_velka_liveness_calculation_from_root(MonoObject* root, LivenessState* state)
{
    if (state == nullptr || root == nullptr)
        return;
    if (state->record != nullptr)
        WalkFrom(state, root);
    else
    {
        // The source may offer the root as well; seen keeps it from being reported twice.
        ReportLive(root, state);
        ReportLiveObjectsOnce(state);
    }
    // Sends out a batch that is not yet full, so nothing found here waits for a later question.
    FlushLiveness(state);
}

void mono_velka_liveness_calculation_from_statics(LivenessState* state)
{
    if (state == nullptr)
        return;
    // Two static fields may hold the same object; the second walk then returns at once on its
    // visited flag.
    if (state->record != nullptr)
        for (size_t i = 0; i < state->record->staticValues.size(); ++i)
            WalkFrom(state, state->record->staticValues[i]);
    else
        ReportLiveObjectsOnce(state);
    FlushLiveness(state);
}
}

bool HasScriptingLivenessSupport()
{
    return monoapi::mono_gc_walk_heap != nullptr && monoapi::mono_profiler_create != nullptr &&
           monoapi::mono_profiler_set_gc_event_callback != nullptr && monoapi::mono_vtable_get_static_field_data != nullptr;
}

void ResetScriptingLiveness()
{
    delete s_SpareRecord;
    s_SpareRecord = nullptr;
    // The handle belongs to the unloaded runtime; null makes the next TakeRecord register with the
    // new one. The image source is kept.
    s_Profiler = nullptr;
    s_FailNextRecord = false;
    s_LastHadRecord = false;
}

void SetLivenessStaticImageSource(LivenessStaticImageSource source) { s_StaticImageSource = source; }
LivenessStaticImageSource GetLivenessStaticImageSource() { return s_StaticImageSource; }

// Works once: TakeRecord clears the flag as it fails, before it touches the profiler or the
// collector.
void FailNextLivenessRecordForTests() { s_FailNextRecord = true; }

bool LastLivenessCalculationHadRecord() { return s_LastHadRecord; }
