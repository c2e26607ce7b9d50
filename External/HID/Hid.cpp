// HID layer: raw-input list, files, reads, parsing and notifications.
// Real: everything Hid.h lists, over the process's device source.
// Fake: one read outstanding per file, completed when a whole report has
// arrived (never blocking); the events of CreateEventW are only flags.
#include "External/HID/Hid.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "External/HID/HidView.h"
#include "External/Win32/TextUnits.h"
#include "External/Win32/WaitSource.h"
#include "External/Win32/Window.h"
#include "External/Win32/WindowInput.h"

bool operator==(const InterfaceGuid& a, const InterfaceGuid& b) noexcept
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

namespace hid
{
namespace
{
constexpr InterfaceGuid kHidGuid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// Size of the event buffer in each file, and the most events asked of a stream at once.
constexpr int kEventChunk = 64;

// Lookup compares this tag before it casts, so a handle of one kind is refused where another is
// expected.
enum class ObjectKind
{
    File,
    Event,
    Preparsed,
    Notification
};

// Common base of the objects handed out as handles. Lookup casts the bare pointer straight to this
// type, so it has to stay the first base of each derived type. Untrack deletes through it, which
// is why the destructor is virtual.
struct HidObject
{
    explicit HidObject(ObjectKind k) : kind(k) {}
    virtual ~HidObject() = default;
    ObjectKind kind;
};

// An open device: the stream supplies events, the state gathers them, and the view gives the
// layout in which a report is written out.
struct HidFile : HidObject
{
    HidFile() : HidObject(ObjectKind::File) {}
    HidView view;
    HidViewState state;
    std::unique_ptr<HidEventStream> stream;
    bool overlapped = false;
    // Set when the stream fails and never cleared; the device has to be opened again for new
    // reports.
    bool disconnected = false;
    // One read outstanding at a time: waiting for a report, or done.
    bool pending = false;
    // A finished read whose result GetOverlappedResult has not yet collected. It is handed out
    // once.
    bool completed = false;
    DWORD completedBytes = 0;
    // The caller's memory, not owned. It must stay valid until the read completes, is cancelled or
    // is replaced by another ReadFile.
    char* pendingBuffer = nullptr;
    OVERLAPPED* pendingOverlapped = nullptr;
    // Events fetched but not yet applied are those from chunkNext up to chunkCount. One fetch may
    // hold several reports, and the remainder serves later reads.
    HidSourceEvent chunk[kEventChunk];
    int chunkCount = 0;
    int chunkNext = 0;
};

struct HidEventObject : HidObject
{
    HidEventObject() : HidObject(ObjectKind::Event) {}
    bool signalled = false;
};

// Holds its own copy of the view, so it stays usable after the file it came from is closed.
struct HidPreparsedObject : HidObject
{
    HidPreparsedObject() : HidObject(ObjectKind::Preparsed) {}
    HidView view;
};

struct HidNotification : HidObject
{
    HidNotification() : HidObject(ObjectKind::Notification) {}
    HWND recipient = nullptr;
};

// The call that brings the countdown to zero fails with the error; a countdown of 1 therefore hits
// the next call.
struct FailRule
{
    int countdown = 0;
    DWORD error = 0;
};

// State shared by all functions here. Listing, opening or an arrival stores a node's description
// and path through Remember; device handles lead back to them through the node index. Files,
// events, preparsed data and notifications are separate heap objects, alive as long as they are in
// the object set.
struct Layer
{
    // Borrowed from the caller and used in preference to evdev, which is owned and created only
    // when no source is set.
    HidDeviceSource* source = nullptr;
    std::unique_ptr<HidDeviceSource> evdev;
    std::unordered_set<HidObject*> objects;
    // Raw device handles are 1-based indices into the nodes seen so far.
    std::vector<std::string> nodes;
    // Entries stay after a device is removed, because the removal message still has to carry the
    // path.
    std::map<std::string, std::string> paths;
    std::map<std::string, HidSourceDescription> descriptions;
    std::map<std::string, FailRule> failures;
    // Pointers to objects that the object set owns; an entry must be erased before its object is
    // deleted.
    std::vector<HidNotification*> notifications;
    // Nodes listed or announced and not removed since: a second arrival of
    // one (a permission change on an open node) is not news.
    std::unordered_set<std::string> present;
};

Layer& GetLayer()
{
    static Layer layer;
    return layer;
}

// With a countdown of 3, two calls pass and take it to 1, the third takes it to 0 and fails, and
// the rule is erased so the fourth works again. Each call made here counts, so a function should
// ask once per invocation.
bool ShouldFail(const char* function, DWORD& error)
{
    Layer& layer = GetLayer();
    // Leaves before a string key has to be built for the search, which matters for functions
    // called on every report.
    if (layer.failures.empty())
        return false;
    auto it = layer.failures.find(function);
    if (it == layer.failures.end() || it->second.countdown <= 0)
        return false;
    if (--it->second.countdown > 0)
        return false;
    error = it->second.error;
    layer.failures.erase(it);
    return true;
}

// Reads come in runs on one device (its file, event and preparsed data):
// the last four found are kept.
HidObject* g_RecentObjects[4] = {};

// Checks a handle without touching its memory: the pointer is compared with the recent slots and
// the object set, and its kind is read only after a match. A closed or foreign handle therefore
// gives null, as does one of the wrong kind.
template<typename T>
T* Lookup(void* handle, ObjectKind kind)
{
    HidObject* object = static_cast<HidObject*>(handle);
    if (object == nullptr)
        return nullptr;
    // Empty slots are null and the object is not, so they cannot match by accident.
    if (std::find(std::begin(g_RecentObjects), std::end(g_RecentObjects), object) == std::end(g_RecentObjects))
    {
        Layer& layer = GetLayer();
        if (layer.objects.find(object) == layer.objects.end())
            return nullptr;
        // Moves the slots up by one and drops the last: a, b, c, d becomes x, a, b, c for a new x.
        // It has to run backwards because the ranges overlap.
        std::copy_backward(std::begin(g_RecentObjects), std::end(g_RecentObjects) - 1, std::end(g_RecentObjects));
        g_RecentObjects[0] = object;
    }
    return object->kind == kind ? static_cast<T*>(object) : nullptr;
}

void Untrack(HidObject* object);

// CloseHandle's part for the layer's device files and events.
bool CloseHidHandle(HANDLE handle)
{
    // Preparsed data and notifications give false and stay alive, as they have release functions
    // of their own.
    HidObject* file = Lookup<HidFile>(handle, ObjectKind::File);
    HidObject* event = Lookup<HidEventObject>(handle, ObjectKind::Event);
    if (file == nullptr && event == nullptr)
        return false;
    Untrack(file != nullptr ? file : event);
    return true;
}

// Passes ownership to the object set; from here on only Untrack may delete the object.
template<typename T>
T* Track(std::unique_ptr<T> object)
{
    Win32RegisterHandleCloser(CloseHidHandle);
    T* raw = object.get();
    // Inserted before release: if the insertion throws, the unique_ptr still owns the object and
    // frees it.
    GetLayer().objects.insert(raw);
    object.release();
    return raw;
}

// The recent slots must be cleared along with the set. A slot left behind would let Lookup accept
// the freed pointer and read its memory.
void Untrack(HidObject* object)
{
    for (HidObject*& recent : g_RecentObjects)
        if (recent == object)
            recent = nullptr;
    GetLayer().objects.erase(object);
    delete object;
}

// Zero-based; callers add 1 so that no device gets the null handle. Nodes are never taken out, so
// a node that comes back under the same name keeps its handle.
size_t NodeHandleIndex(const std::string& node)
{
    Layer& layer = GetLayer();
    for (size_t i = 0; i < layer.nodes.size(); ++i)
        if (layer.nodes[i] == node)
            return i;
    layer.nodes.push_back(node);
    return layer.nodes.size() - 1;
}

// Replaces whatever was known about the node. The view is built only for its xinput flag, which
// the device path depends on.
void Remember(const HidSourceDescription& description)
{
    Layer& layer = GetLayer();
    layer.descriptions[description.node] = description;
    HidView view;
    BuildHidView(description, view);
    layer.paths[description.node] = MakeHidDevicePath(description, view.xinput);
}

// Handle 1 stands for nodes[0]. Null, numbers beyond the list and nodes without a stored
// description give null. The result points into the map, and a later Remember of the same node
// changes it in place.
const HidSourceDescription* DescriptionOfHandle(HANDLE device)
{
    Layer& layer = GetLayer();
    const uintptr_t index = reinterpret_cast<uintptr_t>(device);
    if (index == 0 || index > layer.nodes.size())
        return nullptr;
    auto it = layer.descriptions.find(layer.nodes[index - 1]);
    return it != layer.descriptions.end() ? &it->second : nullptr;
}

// Event nodes are plain names; anything else (a separator, "..") is refused
// so that a path can never reach outside the device folder.
bool IsPlainNodeName(const std::string& node)
{
    if (node.empty() || node.size() > 64)
        return false;
    for (char c : node)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Takes the node from between the second and third '#'. In \\?\HID#A#event3#B these are at 9 and
// 16, so 6 characters from index 10 give "event3". The prefix is matched without regard to case;
// the node keeps its own.
bool NodeFromPath(const std::string& path, std::string& node)
{
    static const char kPrefix[] = "\\\\?\\HID#";
    if (path.size() < sizeof(kPrefix) - 1 || strncasecmp(path.c_str(), kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    // Always found, since the prefix just matched ends in '#'.
    const size_t first = path.find('#');
    const size_t second = path.find('#', first + 1);
    if (second == std::string::npos)
        return false;
    const size_t third = path.find('#', second + 1);
    if (third == std::string::npos)
        return false;
    node = path.substr(second + 1, third - second - 1);
    return IsPlainNodeName(node);
}

// Reads events until one report is complete: true when one is; false with
// the file marked disconnected when the stream failed, else none waits.
bool NextReport(HidFile& file)
{
    for (;;)
    {
        // The stream is asked again only after the fetched events are used up. This keeps them in
        // order and lets reports that arrived before a disconnect come out first.
        if (file.chunkNext == file.chunkCount)
        {
            DWORD error = 0;
            const int count = file.stream->Read(file.chunk, kEventChunk, error);
            if (count < 0)
            {
                file.disconnected = true;
                return false;
            }
            if (count == 0)
                return false;
            // Keeps the index inside the buffer even if a source returns more than it was asked
            // for.
            file.chunkCount = std::min(count, kEventChunk);
            file.chunkNext = 0;
        }
        // Stops right after the event that completes a report; the rest wait in the chunk. A
        // half-gathered report stays in the state and is continued by the next call.
        if (ApplyHidEvent(file.view, file.state, file.chunk[file.chunkNext++]))
            return true;
    }
}

// Writes a whole report, so the buffer must hold reportLength bytes; ReadFile checks that before a
// buffer gets here. The completed flag is also set for reads that finish at once, so
// GetOverlappedResult can collect those too.
void CompleteInto(HidFile& file, char* buffer, OVERLAPPED* overlapped)
{
    WriteHidReport(file.view, file.state, buffer);
    file.completed = true;
    file.completedBytes = file.view.reportLength;
    if (overlapped != nullptr)
    {
        overlapped->Internal = 0;
        overlapped->InternalHigh = file.view.reportLength;
        // The handle goes through Lookup, so a null hEvent, or one that is not an event of this
        // layer, is ignored.
        if (HidEventObject* event = Lookup<HidEventObject>(overlapped->hEvent, ObjectKind::Event))
            event->signalled = true;
    }
}

// The pointer is valid until the preparsed data is freed.
HidView* ViewOf(PHIDP_PREPARSED_DATA data)
{
    HidPreparsedObject* object = Lookup<HidPreparsedObject>(data, ObjectKind::Preparsed);
    return object != nullptr ? &object->view : nullptr;
}
} // namespace
} // namespace hid

// The caller keeps ownership and must keep the source alive while it is set. Null goes back to the
// evdev source. Files already open keep the stream they have.
void SetHidDeviceSource(HidDeviceSource* source) noexcept { hid::GetLayer().source = source; }

HidDeviceSource& GetHidDeviceSource() noexcept
{
    hid::Layer& layer = hid::GetLayer();
    if (layer.source != nullptr)
        return *layer.source;
    if (layer.evdev == nullptr)
        layer.evdev = CreateEvdevSource(nullptr, "/dev/input");
    return *layer.evdev;
}

// A null list asks for the number of devices only. With 3 devices and room for 2, the count
// becomes 3 and the call fails with ERROR_INSUFFICIENT_BUFFER. Each call lists afresh, so the
// number may differ between the query and the fill.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, PUINT count, UINT size) noexcept
{
    if (count == nullptr || size != sizeof(RAWINPUTDEVICELIST))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    DWORD error = 0;
    if (hid::ShouldFail("GetRawInputDeviceList", error))
    {
        SetLastError(error);
        return UINT(-1);
    }
    try
    {
        std::vector<HidSourceDescription> devices;
        if (!GetHidDeviceSource().List(devices, error))
        {
            SetLastError(error);
            return UINT(-1);
        }
        if (list == nullptr)
        {
            *count = UINT(devices.size());
            return 0;
        }
        if (*count < devices.size())
        {
            *count = UINT(devices.size());
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        for (size_t i = 0; i < devices.size(); ++i)
        {
            // Only a filled list stores descriptions and marks nodes as present; a count query
            // leaves the layer as it was. The description has to be stored for
            // GetRawInputDeviceInfoW to accept the handle.
            hid::Remember(devices[i]);
            hid::GetLayer().present.insert(devices[i].node);
            list[i].hDevice = reinterpret_cast<HANDLE>(hid::NodeHandleIndex(devices[i].node) + 1);
            list[i].dwType = RIM_TYPEHID;
        }
        return UINT(devices.size());
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return UINT(-1);
    }
}

// The size counts bytes for RIDI_DEVICEINFO but characters for RIDI_DEVICENAME. For both, null
// data returns 0 and stores the size needed, and a size too small stores it and fails.
UINT GetRawInputDeviceInfoW(HANDLE device, UINT command, LPVOID data, PUINT size) noexcept
{
    if (size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    DWORD error = 0;
    if (hid::ShouldFail("GetRawInputDeviceInfoW", error))
    {
        SetLastError(error);
        return UINT(-1);
    }
    const HidSourceDescription* description = hid::DescriptionOfHandle(device);
    if (description == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return UINT(-1);
    }
    if (command == RIDI_DEVICEINFO)
    {
        if (data == nullptr)
        {
            *size = sizeof(RID_DEVICE_INFO);
            return 0;
        }
        if (*size < sizeof(RID_DEVICE_INFO))
        {
            *size = sizeof(RID_DEVICE_INFO);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        hid::HidView view;
        hid::BuildHidView(*description, view);
        RID_DEVICE_INFO* info = static_cast<RID_DEVICE_INFO*>(data);
        info->cbSize = sizeof(RID_DEVICE_INFO);
        info->dwType = RIM_TYPEHID;
        info->hid = {description->vendor, description->product, 0, view.usagePage, view.usage};
        return sizeof(RID_DEVICE_INFO);
    }
    if (command == RIDI_DEVICENAME)
    {
        const std::u16string path = win32::ToUTF16(hid::GetLayer().paths[description->node]);
        // Includes the terminator: a path of 40 characters needs 41, and 82 bytes are copied.
        const UINT needed = UINT(path.size() + 1);
        if (data == nullptr)
        {
            *size = needed;
            return 0;
        }
        if (*size < needed)
        {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        std::memcpy(data, path.c_str(), needed * sizeof(char16_t));
        return needed;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return UINT(-1);
}

// Opens device paths only; the unnamed parameters have no effect. The file is built up in a
// unique_ptr, so a failure on the way also destroys the stream already opened.
HANDLE CreateFileW(LPCWSTR path, DWORD, DWORD, void*, DWORD, DWORD flags, HANDLE) noexcept
{
    if (path == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = 0;
    if (hid::ShouldFail("CreateFileW", error))
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    try
    {
        std::string node;
        if (!hid::NodeFromPath(win32::ToUTF8(std::u16string_view(path, win32::WideLength(path))), node))
        {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        auto file = std::make_unique<hid::HidFile>();
        file->stream = GetHidDeviceSource().Open(node, error);
        if (file->stream == nullptr)
        {
            // A source may fail without giving a reason; the caller then still gets an error code
            // other than zero.
            SetLastError(error != 0 ? error : DWORD(ERROR_DEVICE_NOT_CONNECTED));
            return INVALID_HANDLE_VALUE;
        }
        HidSourceDescription description;
        if (!file->stream->Describe(description, error))
        {
            SetLastError(error != 0 ? error : DWORD(ERROR_DEVICE_NOT_CONNECTED));
            return INVALID_HANDLE_VALUE;
        }
        // The name from the path is the key under which the node was opened, so it replaces
        // whatever the source wrote there.
        description.node = node;
        hid::Remember(description);
        hid::BuildHidView(description, file->view);
        // Needs the finished view. The description supplies the starting state, before any event
        // has been read.
        hid::InitializeHidViewState(file->view, description, file->state);
        file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        return hid::Track(std::move(file));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

// Completes at once if the stream already holds a whole report. Otherwise it records the buffer
// and returns ERROR_IO_PENDING, and GetOverlappedResult finishes the read later.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD read, OVERLAPPED* overlapped) noexcept
{
    hid::HidFile* file = hid::Lookup<hid::HidFile>(handle, hid::ObjectKind::File);
    if (file == nullptr || buffer == nullptr)
    {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = 0;
    if (hid::ShouldFail("ReadFile", error))
    {
        SetLastError(error);
        return FALSE;
    }
    // The buffer may be larger than a report but not smaller, since reports are not split. This
    // check also covers the later write into a pending buffer.
    if (size < file->view.reportLength)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A new read takes the place of the earlier one: an outstanding buffer is no longer written
    // to, and a result not yet collected is dropped.
    file->pending = false;
    file->completed = false;
    if (!file->disconnected && hid::NextReport(*file))
    {
        hid::CompleteInto(*file, static_cast<char*>(buffer), overlapped);
        if (read != nullptr)
            *read = file->view.reportLength;
        return TRUE;
    }
    // Tested again because NextReport itself sets the flag when the stream fails.
    if (file->disconnected)
    {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    // Without a report waiting, the read stays outstanding (also for a
    // handle opened without FILE_FLAG_OVERLAPPED: nothing here blocks).
    file->pending = true;
    file->pendingBuffer = static_cast<char*>(buffer);
    file->pendingOverlapped = overlapped;
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

// Moves an outstanding read forward, as nothing runs in the background. It fails with
// ERROR_IO_INCOMPLETE until a report arrives, then succeeds once; a further call without a new
// read gives ERROR_INVALID_PARAMETER. The OVERLAPPED and wait arguments are not used: the pointers
// kept by ReadFile count, and the call does not wait.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED*, LPDWORD transferred, BOOL) noexcept
{
    hid::HidFile* file = hid::Lookup<hid::HidFile>(handle, hid::ObjectKind::File);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD error = 0;
    if (hid::ShouldFail("GetOverlappedResult", error))
    {
        // A failure set by a test also ends the outstanding read, so the caller has to issue a new
        // one.
        file->pending = false;
        SetLastError(error);
        return FALSE;
    }
    if (file->pending && !file->disconnected && hid::NextReport(*file))
    {
        file->pending = false;
        hid::CompleteInto(*file, file->pendingBuffer, file->pendingOverlapped);
    }
    // Checked before the disconnect, so a report finished earlier is still handed over after the
    // device has gone.
    if (file->completed)
    {
        file->completed = false;
        if (transferred != nullptr)
            *transferred = file->completedBytes;
        return TRUE;
    }
    if (file->disconnected)
    {
        file->pending = false;
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    SetLastError(file->pending ? ERROR_IO_INCOMPLETE : ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Forgets the caller's pointers, so the buffer may be released afterwards. Events already fetched
// and the gathered state remain, and the next ReadFile goes on from there. It succeeds even when
// no read is outstanding.
BOOL CancelIo(HANDLE handle) noexcept
{
    hid::HidFile* file = hid::Lookup<hid::HidFile>(handle, hid::ObjectKind::File);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    file->pending = false;
    file->completed = false;
    file->pendingBuffer = nullptr;
    file->pendingOverlapped = nullptr;
    return TRUE;
}

// Only the initial state is used; the security, reset mode and name arguments are ignored.
HANDLE CreateEventW(void*, BOOL, BOOL initialState, LPCWSTR) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("CreateEventW", error))
    {
        SetLastError(error);
        return nullptr;
    }
    try
    {
        auto event = std::make_unique<hid::HidEventObject>();
        event->signalled = initialState != FALSE;
        return hid::Track(std::move(event));
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}


void HidD_GetHidGuid(InterfaceGuid* guid) noexcept
{
    if (guid != nullptr)
        *guid = hid::kHidGuid;
}

// Each call creates a new object with a copy of the view, which the caller gives back through
// HidD_FreePreparsedData.
BOOLEAN HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA* data) noexcept
{
    hid::HidFile* file = hid::Lookup<hid::HidFile>(handle, hid::ObjectKind::File);
    if (file == nullptr || data == nullptr)
    {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = 0;
    if (hid::ShouldFail("HidD_GetPreparsedData", error))
    {
        SetLastError(error);
        return FALSE;
    }
    try
    {
        auto object = std::make_unique<hid::HidPreparsedObject>();
        object->view = file->view;
        *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(hid::Track(std::move(object)));
        return TRUE;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// An unknown pointer or a second release returns FALSE without setting the last error.
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) noexcept
{
    hid::HidPreparsedObject* object = hid::Lookup<hid::HidPreparsedObject>(data, hid::ObjectKind::Preparsed);
    if (object == nullptr)
        return FALSE;
    hid::Untrack(object);
    return TRUE;
}

// The size is in bytes. Because && and || stop early, a call with bad arguments does not use up a
// test failure, and an error other than zero can only come from such a rule.
BOOLEAN HidD_GetProductString(HANDLE handle, LPVOID buffer, ULONG size) noexcept
{
    hid::HidFile* file = hid::Lookup<hid::HidFile>(handle, hid::ObjectKind::File);
    DWORD error = 0;
    if (file == nullptr || buffer == nullptr || size < 2 || hid::ShouldFail("HidD_GetProductString", error))
    {
        SetLastError(file == nullptr ? DWORD(ERROR_INVALID_HANDLE) : error != 0 ? error : DWORD(ERROR_INVALID_PARAMETER));
        return FALSE;
    }
    try
    {
        const std::u16string name = win32::ToUTF16(file->view.productName);
        // Leaves room for the terminator and cuts longer names: 10 bytes hold 4 characters and the
        // terminator. The check for at least 2 bytes keeps the subtraction from going below zero.
        const size_t units = std::min(name.size(), size_t(size / 2 - 1));
        std::memcpy(buffer, name.data(), units * 2);
        static_cast<char16_t*>(buffer)[units] = 0;
        return TRUE;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// Failures come back as the status, not through the last error; a test rule's error is returned as
// it is.
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("HidP_GetCaps", error))
        return NTSTATUS(error);
    const hid::HidView* view = hid::ViewOf(data);
    if (view == nullptr || caps == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *caps = {};
    caps->Usage = view->usage;
    caps->UsagePage = view->usagePage;
    caps->InputReportByteLength = view->reportLength;
    // All buttons share one entry, written as a range by HidP_GetButtonCaps, while each value has
    // its own.
    caps->NumberInputButtonCaps = view->buttonKeys.empty() ? 0 : 1;
    caps->NumberInputValueCaps = USHORT(view->values.size());
    // Buttons come first in the numbering and values follow: 10 buttons and 6 values give indices
    // 0 to 15. HidP_GetButtonCaps and HidP_GetValueCaps must use the same order.
    caps->NumberInputDataIndices = USHORT(view->buttonKeys.size() + view->values.size());
    return HIDP_STATUS_SUCCESS;
}

// The length is the room in entries on the way in and the number needed on the way out, also when
// the room is too small.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("HidP_GetButtonCaps", error))
        return NTSTATUS(error);
    const hid::HidView* view = hid::ViewOf(data);
    if (view == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // Output and feature reports have no buttons here, so they succeed with a length of 0 and caps
    // may be null.
    const USHORT needed = type == HidP_Input && !view->buttonKeys.empty() ? 1 : 0;
    if (*length < needed || (needed != 0 && caps == nullptr))
    {
        *length = needed;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    *length = needed;
    if (needed != 0)
    {
        caps[0] = {};
        caps[0].UsagePage = 9;
        caps[0].IsRange = TRUE;
        // With 10 buttons this is usages 1 to 10 and data indices 0 to 9. It is reached only with
        // at least one button, so the subtraction cannot wrap.
        caps[0].Range = {1, USHORT(view->buttonKeys.size()), 0, USHORT(view->buttonKeys.size() - 1)};
    }
    return HIDP_STATUS_SUCCESS;
}

// Uses the length as HidP_GetButtonCaps does, but with one entry per value, in the view's order.
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("HidP_GetValueCaps", error))
        return NTSTATUS(error);
    const hid::HidView* view = hid::ViewOf(data);
    if (view == nullptr || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const USHORT needed = type == HidP_Input ? USHORT(view->values.size()) : 0;
    if (*length < needed || (needed != 0 && caps == nullptr))
    {
        *length = needed;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    *length = needed;
    for (USHORT i = 0; i < needed; ++i)
    {
        const hid::HidValue& value = view->values[i];
        caps[i] = {};
        caps[i].UsagePage = value.usagePage;
        caps[i].IsRange = FALSE;
        caps[i].LogicalMin = value.logicalMin;
        caps[i].LogicalMax = value.logicalMax;
        caps[i].NotRange.Usage = value.usage;
        // Values are numbered after the buttons: with 10 buttons, the value at i = 2 gets index
        // 12.
        caps[i].NotRange.DataIndex = USHORT(view->buttonKeys.size() + i);
    }
    return HIDP_STATUS_SUCCESS;
}

// The number of buttons and values together. Failure also reads as 0, since there is no status to
// return.
ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("HidP_MaxDataListLength", error))
        return 0;
    const hid::HidView* view = hid::ViewOf(data);
    if (view == nullptr || type != HidP_Input)
        return 0;
    return ULONG(view->buttonKeys.size() + view->values.size());
}

NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, ULONG* length, PHIDP_PREPARSED_DATA data, const char* report,
                      ULONG reportLength) noexcept
{
    DWORD error = 0;
    if (hid::ShouldFail("HidP_GetData", error))
        return NTSTATUS(error);
    const hid::HidView* view = hid::ViewOf(data);
    if (view == nullptr || length == nullptr || type != HidP_Input)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // The length must match exactly; a larger read buffer has to be passed with the length of the
    // report, not its own size.
    if (report == nullptr || reportLength != view->reportLength)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    return hid::ReadHidReport(*view, report, list, *length);
}

// Creates a notification for a window and starts the wait on the source's change descriptor, which
// calls HidDeliverDeviceChanges.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) noexcept
{
    const DEV_BROADCAST_HDR* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    // The all-classes flag is masked out, so it may be present or not; what remains must be
    // exactly the window flag. The class in the filter is not looked at.
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        (flags & ~DWORD(DEVICE_NOTIFY_ALL_INTERFACE_CLASSES)) != DEVICE_NOTIFY_WINDOW_HANDLE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = 0;
    if (hid::ShouldFail("RegisterDeviceNotificationW", error))
    {
        SetLastError(error);
        return nullptr;
    }
    try
    {
        auto notification = std::make_unique<hid::HidNotification>();
        notification->recipient = static_cast<HWND>(recipient);
        hid::HidNotification* raw = hid::Track(std::move(notification));
        hid::GetLayer().notifications.push_back(raw);
        // Set again at each registration, so it follows the source in use at that time. The
        // descriptor is -1 when the source cannot watch for changes.
        Win32SetDeviceWaitSource(GetHidDeviceSource().ChangeDescriptor(), &HidDeliverDeviceChanges);
        return raw;
    }
    catch (...)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) noexcept
{
    hid::HidNotification* notification = hid::Lookup<hid::HidNotification>(handle, hid::ObjectKind::Notification);
    if (notification == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Taken off the list before Untrack deletes it, so the list never holds a freed object. When
    // the last one goes, the wait source is switched off.
    std::erase(hid::GetLayer().notifications, notification);
    hid::Untrack(notification);
    if (hid::GetLayer().notifications.empty())
        Win32SetDeviceWaitSource(-1, nullptr);
    return TRUE;
}

// Fetches the queued changes, drops those that are not news, updates what is known about each node
// and then sends the message to every registered window.
void HidDeliverDeviceChanges() noexcept
{
    try
    {
        hid::Layer& layer = hid::GetLayer();
        std::vector<std::pair<std::string, bool>> changes;
        GetHidDeviceSource().TakeChanges(changes);
        for (const auto& [node, arrived] : changes)
        {
            if (arrived && layer.present.count(node) != 0)
                continue;
            // The erase both tests and updates: the removal of a node that was never listed or
            // announced sends nothing.
            if (!arrived && layer.present.erase(node) == 0)
                continue;
            if (arrived)
            {
                // A node the user may not read has no description: no message.
                DWORD error = 0;
                // Opened only to be described and closed before any window hears of it. If this
                // fails, the node is not marked present, so a later "add" gets another try.
                std::unique_ptr<HidEventStream> stream = GetHidDeviceSource().Open(node, error);
                HidSourceDescription description;
                if (stream == nullptr || !stream->Describe(description, error))
                    continue;
                description.node = node;
                hid::Remember(description);
                hid::NodeHandleIndex(node);
                layer.present.insert(node);
            }
            // An arrival has just stored its path; a removal uses the one stored while the device
            // was there.
            auto path = layer.paths.find(node);
            if (path == layer.paths.end())
                continue;
            const std::u16string name = win32::ToUTF16(path->second);
            // The structure ends in a name of variable length, so the space is its offset plus the
            // characters and terminator in 2-byte units: 82 bytes for 40 characters.
            std::vector<char> storage(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2);
            auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
            broadcast->dbcc_size = DWORD(storage.size());
            broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            broadcast->dbcc_reserved = 0;
            broadcast->dbcc_classguid = hid::kHidGuid;
            std::memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * 2);
            // A copy: a window procedure may unregister while it runs.
            const std::vector<hid::HidNotification*> recipients = layer.notifications;
            for (hid::HidNotification* notification : recipients)
                if (hid::Lookup<hid::HidNotification>(notification, hid::ObjectKind::Notification) != nullptr)
                    SendMessageW(notification->recipient, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                                 reinterpret_cast<LPARAM>(broadcast));
        }
    }
    catch (...)
    {
    }
}

// The n-th call from now fails: 1 means the next. A new rule replaces the old one for that
// function, and zero or less removes it.
void HidTestFailCall(const char* function, int n, DWORD error) noexcept
{
    try
    {
        if (n <= 0)
            hid::GetLayer().failures.erase(function);
        else
            hid::GetLayer().failures[function] = {n, error};
    }
    catch (...)
    {
    }
}

// Open objects, notifications, the source and the node numbering are kept. Existing device handles
// therefore keep their number but are refused until the node is listed, opened or announced again.
void HidTestReset() noexcept
{
    hid::Layer& layer = hid::GetLayer();
    layer.failures.clear();
    layer.present.clear();
    layer.descriptions.clear();
    layer.paths.clear();
}

// Counts files, events, preparsed data and notifications alike; raw device handles are only
// indices and are not included.
int HidTestOpenHandles() noexcept { return int(hid::GetLayer().objects.size()); }
