// Input method of the X11 back end.
// Real: XOpenIM with the locale's modifiers, falling back to "@im=none" (the
// library's local method) when the named server is not there; contexts
// with XIMPreeditCallbacks when the method offers them, else
// XIMPreeditNothing; XFilterEvent before the back end looks at an event;
// key text through Xutf8LookupString; pre-edit start, draw (the changed run
// replaced, the caret moved), caret and done become the IME layer's
// composition injections, text committed by the method (a key press the
// server never sent, keycode 0) its commit.
// Not modelled: status callbacks, the candidate window's position
// (XNSpotLocation), reconversion, more than one method per display.
#include "External/Win32/X11Ime.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <vector>

#include "External/Win32/Ime.h"
#include "External/Win32/TextUnits.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// Connects the X input method to the IME layer in two stages, with one record per input context.
// The pre-edit callbacks and X11ImeLookup append entries to a shared queue while the back end's
// lock is held, and X11ImeDeliver later takes the whole queue and makes the composition, commit
// and end calls. X11ImeOpen has to succeed before a context can be made, because the style it
// picks decides whether the callbacks are attached. Pre-edit text is held as code points, queued
// as UTF-8, and its caret is turned into UTF-16 units on delivery.
struct ImeContextRecord
{
    XIC ic = nullptr;
    HWND window = nullptr;
    std::u32string preedit;
    int caret = 0;
};

// One queued call for the IME layer. It holds copies of the window, text and caret rather than a
// pointer to the context record, so a later edit or deletion of the record cannot change an entry
// already queued.
struct ImePending
{
    enum Kind
    {
        kCompose,
        kCommit,
        kEnd
    };
    Kind kind = kCompose;
    HWND window = nullptr;
    std::string text;
    // Counted in code points, as in the record. X11ImeDeliver reads it for kCompose only.
    int caret = 0;
};

struct X11ImeState
{
    XIM im = nullptr;
    // Zero means no usable style. X11ImeOpen closes the method again in that case, so an open
    // method has a nonzero style.
    XIMStyle style = 0;
    bool callbacks = false;
    // Owned here, and held by pointer because each record's address is the client data of its
    // callbacks. Growing the vector moves the pointers but leaves the records where they are.
    std::vector<ImeContextRecord*> contexts;
    // Filled inside XFilterEvent (the back end's lock held), drained by
    // X11ImeDeliver on the same thread.
    std::mutex pendingMutex;
    std::vector<ImePending> pending;
};

X11ImeState& ImeX11()
{
    // Allocated once and never deleted, so no destructor runs on it at process exit. X11ImeClose
    // empties it, and X11ImeOpen can then fill it again.
    static X11ImeState* state = new X11ImeState;
    return *state;
}

// Copies the caret out of the record, so a callback has to update record.caret before it calls
// this. The text is passed separately because a commit carries text that is not the pre-edit.
void PushPending(ImePending::Kind kind, const ImeContextRecord& record, std::string text = std::string())
{
    X11ImeState& s = ImeX11();
    std::lock_guard<std::mutex> lock(s.pendingMutex);
    ImePending entry;
    entry.kind = kind;
    entry.window = record.window;
    entry.text = std::move(text);
    entry.caret = record.caret;
    s.pending.push_back(std::move(entry));
}

std::string PreeditUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        win32::AppendUTF8(out, c);
    return out;
}

// XIMText in the locale's encoding, or wide characters (UTF-32 here).
std::u32string DecodeImText(const XIMText* text)
{
    std::u32string out;
    if (text == nullptr)
        return out;
    if (text->encoding_is_wchar)
    {
        // Here length counts wide characters, and each one is taken as a whole code point, so no
        // surrogate joining is needed on this path.
        if (text->string.wide_char != nullptr)
            for (unsigned short i = 0; i < text->length; ++i)
                out.push_back(char32_t(text->string.wide_char[i]));
        return out;
    }
    const char* bytes = text->string.multi_byte;
    if (bytes == nullptr)
        return out;
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // XIMText's length counts characters, not bytes, so the byte count comes from the terminator,
    // looked for in the first 4096 bytes at most.
    const std::string_view view(bytes, strnlen(bytes, 4096));
    if (!utf8)
    {
        for (unsigned char c : view)
            out.push_back(char32_t(c));
        return out;
    }
    for (char16_t unit : win32::ToUTF16(view))
        out.push_back(char32_t(unit)); // BMP units; pairs joined below
    std::u32string joined;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const char32_t c = out[i];
        // Joins a high and a low surrogate into one code point, so that the caret and change
        // indices count characters. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
        // surrogate without its partner is copied as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] < 0xE000)
        {
            joined.push_back(0x10000 + ((c - 0xD800) << 10) + (out[i + 1] - 0xDC00));
            ++i;
        }
        else
            joined.push_back(c);
    }
    return joined;
}

int OnPreeditStart(XIC, XPointer client, XPointer)
{
    auto* record = reinterpret_cast<ImeContextRecord*>(client);
    record->preedit.clear();
    record->caret = 0;
    return -1; // no length limit
}

// Applies the method's change to the record's copy of the pre-edit, then queues the whole
// resulting text, not just the changed run. A null text decodes to an empty string, which makes
// the change a plain deletion.
void OnPreeditDraw(XIM, XPointer client, XPointer data)
{
    auto* record = reinterpret_cast<ImeContextRecord*>(client);
    const auto* draw = reinterpret_cast<const XIMPreeditDrawCallbackStruct*>(data);
    if (draw == nullptr)
        return;
    win32::X11ImeApplyPreeditChange(record->preedit, draw->chg_first, draw->chg_length, DecodeImText(draw->text));
    // Has to follow the text change, since the caret is limited to the new length. With 3
    // characters left, a caret of 7 becomes 3.
    record->caret = std::clamp(draw->caret, 0, int(record->preedit.size()));
    // A pre-edit that has become empty is queued as the end of the composition instead of as a
    // composition with no text.
    PushPending(record->preedit.empty() ? ImePending::kEnd : ImePending::kCompose, *record, PreeditUtf8(record->preedit));
}

void OnPreeditCaret(XIM, XPointer client, XPointer data)
{
    auto* record = reinterpret_cast<ImeContextRecord*>(client);
    auto* caret = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(data);
    if (caret == nullptr)
        return;
    const int size = int(record->preedit.size());
    // Relative moves start from the caret the last callback left. Directions not listed keep the
    // caret where it is, and the position is still reported back below.
    switch (caret->direction)
    {
    case XIMAbsolutePosition: record->caret = caret->position; break;
    case XIMForwardChar: ++record->caret; break;
    case XIMBackwardChar: --record->caret; break;
    case XIMLineStart: record->caret = 0; break;
    case XIMLineEnd: record->caret = size; break;
    default: break;
    }
    record->caret = std::clamp(record->caret, 0, size);
    // The structure is also the reply: the method reads the resulting position from it, so the
    // clamped value is written back.
    caret->position = record->caret;
    // With no pre-edit text there is no composition to move a caret in, so nothing is queued.
    if (!record->preedit.empty())
        PushPending(ImePending::kCompose, *record, PreeditUtf8(record->preedit));
}

// Queues the end even when an earlier draw has already emptied the text and queued one. The record
// is cleared first, so the entry carries caret 0.
void OnPreeditDone(XIM, XPointer client, XPointer)
{
    auto* record = reinterpret_cast<ImeContextRecord*>(client);
    record->preedit.clear();
    record->caret = 0;
    PushPending(ImePending::kEnd, *record);
}

// Picks the pre-edit style in order of preference: callbacks, then XIMPreeditNothing, then
// XIMPreeditNone. Returns 0 when the query fails or none of the three is offered; callbacks is
// true only for the first.
XIMStyle ChooseStyle(XIM im, bool& callbacks)
{
    XIMStyles* styles = nullptr;
    callbacks = false;
    // XGetIMValues returns null on success and otherwise the name of the argument that failed.
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr)
        return 0;
    XIMStyle chosen = 0;
    for (unsigned short i = 0; i < styles->count_styles; ++i)
    {
        const XIMStyle style = styles->supported_styles[i];
        if (style == (XIMPreeditCallbacks | XIMStatusNothing))
        {
            chosen = style;
            callbacks = true;
            break;
        }
        // The None style is taken only while nothing else is chosen, whereas Nothing replaces it.
        // The list order therefore does not matter: None then Nothing and Nothing then None both
        // end with Nothing.
        if (style == (XIMPreeditNothing | XIMStatusNothing) || (chosen == 0 && style == (XIMPreeditNone | XIMStatusNone)))
            chosen = style;
    }
    // Xlib allocated the list, and the caller has to free it. The early return above leaves before
    // there is a list to free.
    XFree(styles);
    return chosen;
}

ImeContextRecord* RecordOf(XIC ic)
{
    for (ImeContextRecord* record : ImeX11().contexts)
        if (record->ic == ic)
            return record;
    return nullptr;
}
} // namespace

namespace win32
{
void X11ImeApplyPreeditChange(std::u32string& text, int first, int length, std::u32string_view inserted)
{
    const int size = int(text.size());
    // The start is clamped first because the limit for length depends on it; size - first can then
    // not be negative. On "abcd", first 1 and length 2 with "X" inserted give "aXd", while first
    // 10 becomes 4 and length 0, so the insertion is appended.
    first = std::clamp(first, 0, size);
    length = std::clamp(length, 0, size - first);
    text.replace(size_t(first), size_t(length), inserted.data(), inserted.size());
}

bool X11ImeOpen(void* displayPointer)
{
    X11ImeState& s = ImeX11();
    Display* display = static_cast<Display*>(displayPointer);
    // A second call while a method is open changes nothing and returns true. A null display
    // returns false unless a method is already open.
    if (s.im != nullptr || display == nullptr)
        return s.im != nullptr;
    if (XSupportsLocale())
    {
        // An empty string makes Xlib take the modifiers from the XMODIFIERS environment variable.
        // They have to be set before XOpenIM, which uses them to find the server.
        XSetLocaleModifiers("");
        s.im = XOpenIM(display, nullptr, nullptr, nullptr);
        if (s.im == nullptr)
        {
            // The server XMODIFIERS names is not running: the local method.
            XSetLocaleModifiers("@im=none");
            s.im = XOpenIM(display, nullptr, nullptr, nullptr);
        }
    }
    if (s.im == nullptr)
        return false;
    s.style = ChooseStyle(s.im, s.callbacks);
    // Without a style no context could be created, so the method is closed and the state goes back
    // to not open; X11ImeCreateContext and X11ImeFilter test im for that.
    if (s.style == 0)
    {
        XCloseIM(s.im);
        s.im = nullptr;
        return false;
    }
    return true;
}

void X11ImeClose()
{
    X11ImeState& s = ImeX11();
    // Contexts belong to the input method, so they go before XCloseIM. A record is deleted only
    // after XDestroyIC, because until then its address is still the client data of live callbacks.
    for (ImeContextRecord* record : s.contexts)
    {
        if (record->ic != nullptr)
            XDestroyIC(record->ic);
        delete record;
    }
    s.contexts.clear();
    if (s.im != nullptr)
        XCloseIM(s.im);
    s.im = nullptr;
    s.style = 0;
    s.callbacks = false;
    std::lock_guard<std::mutex> lock(s.pendingMutex);
    s.pending.clear();
}

const char* X11ImeStyle()
{
    X11ImeState& s = ImeX11();
    if (s.im == nullptr)
        return "none";
    return s.callbacks ? "callbacks" : "plain";
}

// Returns the XIC as an opaque handle, which the other calls use to find the record again. The
// record is allocated before the context because its address goes into the callbacks.
void* X11ImeCreateContext(void* displayPointer, unsigned long id, HWND window)
{
    X11ImeState& s = ImeX11();
    Display* display = static_cast<Display*>(displayPointer);
    if (s.im == nullptr || display == nullptr)
        return nullptr;
    auto* record = new ImeContextRecord;
    record->window = window;
    if (s.callbacks)
    {
        XICCallback start = { reinterpret_cast<XPointer>(record), &OnPreeditStart };
        XIMCallback draw = { reinterpret_cast<XPointer>(record), &OnPreeditDraw };
        XIMCallback caret = { reinterpret_cast<XPointer>(record), &OnPreeditCaret };
        XIMCallback done = { reinterpret_cast<XPointer>(record), &OnPreeditDone };
        XVaNestedList preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDrawCallback, &draw, XNPreeditCaretCallback,
                                                    &caret, XNPreeditDoneCallback, &done, nullptr);
        record->ic = XCreateIC(s.im, XNInputStyle, s.style, XNClientWindow, ::Window(id), XNFocusWindow, ::Window(id), XNPreeditAttributes,
                               preedit, nullptr);
        // Frees only the nested list. The record stays alive as the callbacks' client data.
        XFree(preedit);
    }
    else
        record->ic = XCreateIC(s.im, XNInputStyle, s.style, XNClientWindow, ::Window(id), XNFocusWindow, ::Window(id), nullptr);
    if (record->ic == nullptr)
    {
        delete record;
        return nullptr;
    }
    long filtered = 0;
    // The method needs certain events selected on the window to work. XSelectInput replaces the
    // client's whole mask, so the current one is read and the extra bits are added to it; a later
    // XSelectInput without those bits would drop them.
    if (XGetICValues(record->ic, XNFilterEvents, &filtered, nullptr) == nullptr && filtered != 0)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, ::Window(id), &attributes) != 0)
            XSelectInput(display, ::Window(id), attributes.your_event_mask | filtered);
    }
    s.contexts.push_back(record);
    return record->ic;
}

void X11ImeDestroyContext(void* context)
{
    X11ImeState& s = ImeX11();
    XIC ic = static_cast<XIC>(context);
    // An unknown or null handle finds no record, and the call does nothing.
    auto it = std::find_if(s.contexts.begin(), s.contexts.end(), [&](ImeContextRecord* r) { return r->ic == ic; });
    if (it == s.contexts.end())
        return;
    XDestroyIC(ic);
    // Read before the record is deleted, since the purge below still needs it. Queued entries for
    // this window are dropped so that they are not delivered after its context is gone.
    HWND window = (*it)->window;
    delete *it;
    s.contexts.erase(it);
    std::lock_guard<std::mutex> lock(s.pendingMutex);
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(), [&](const ImePending& p) { return p.window == window; }),
                    s.pending.end());
}

void X11ImeFocus(void* context, bool focused)
{
    if (context == nullptr)
        return;
    if (focused)
        XSetICFocus(static_cast<XIC>(context));
    else
        XUnsetICFocus(static_cast<XIC>(context));
}

// The pre-edit callbacks can run inside XFilterEvent, so after this call the queue may hold
// entries for X11ImeDeliver even when the event was taken. Window 0 makes Xlib use the window
// named in the event.
bool X11ImeFilter(void* event) { return ImeX11().im != nullptr && XFilterEvent(static_cast<XEvent*>(event), 0) == True; }

std::string X11ImeLookup(void* context, void* keyEvent)
{
    XKeyPressedEvent* key = static_cast<XKeyPressedEvent*>(keyEvent);
    std::string text;
    XIC ic = static_cast<XIC>(context);
    // Xutf8LookupString is defined for key presses only; a release gives empty text here.
    if (ic == nullptr || key == nullptr || key->type != KeyPress)
        return text;
    char stackBuffer[64];
    KeySym keysym = 0;
    Status status = 0;
    int length = Xutf8LookupString(ic, key, stackBuffer, int(sizeof(stackBuffer)), &keysym, &status);
    // On overflow the returned length is the size needed, so the second call gets a buffer that
    // large. For example, 100 bytes do not fit the 64 on the stack and are fetched again with room
    // for 100. A needed size of 4096 or more yields empty text.
    if (status == XBufferOverflow && length > 0 && length < 4096)
    {
        std::vector<char> buffer(size_t(length) + 1);
        length = Xutf8LookupString(ic, key, buffer.data(), length, &keysym, &status);
        if ((status == XLookupChars || status == XLookupBoth) && length > 0)
            text.assign(buffer.data(), size_t(length));
        return text;
    }
    // The other statuses mean that there is no text, only a keysym or nothing at all, so the
    // buffer is not read.
    if ((status == XLookupChars || status == XLookupBoth) && length > 0)
        text.assign(stackBuffer, size_t(length));
    // A commit from the method, not a key the user pressed: its text is the
    // composition's result.
    if (key->keycode == 0 && !text.empty())
    {
        if (ImeContextRecord* record = RecordOf(ic))
        {
            PushPending(ImePending::kCommit, *record, text);
            // Cleared so that the caller does not also type the text that was queued as a commit.
            // If the context has no record, the text is returned like that of an ordinary key.
            text.clear();
        }
    }
    return text;
}

void X11ImeReset(HWND window)
{
    for (ImeContextRecord* record : ImeX11().contexts)
    {
        if (record->window != window || record->ic == nullptr)
            continue;
        record->preedit.clear();
        record->caret = 0;
        // XmbResetIC returns the pre-edit text it dropped, or null. The caller owns that string;
        // it is freed unused because the composition is being abandoned.
        if (char* pending = XmbResetIC(record->ic))
            XFree(pending);
    }
}

void X11ImeDeliver()
{
    std::vector<ImePending> pending;
    {
        X11ImeState& s = ImeX11();
        std::lock_guard<std::mutex> lock(s.pendingMutex);
        // Swapping empties the shared queue in one step and releases the mutex before any call
        // into the IME layer. The mutex is not recursive, so code reached from those calls could
        // not queue an entry if it were still held.
        pending.swap(s.pending);
    }
    for (const ImePending& p : pending)
    {
        switch (p.kind)
        {
        case ImePending::kCompose:
        {
            // The caret counts code points; the layer counts UTF-16 units.
            const std::u16string units = win32::ToUTF16(p.text);
            int caret = 0;
            // Steps over one code point per turn, two units for a pair. For "a", U+1F600, "b" with
            // caret 2, the first step gives 1 and the second gives 3, the unit index of "b".
            for (int points = 0; caret < int(units.size()) && points < p.caret; ++points)
                caret += (units[size_t(caret)] >= 0xD800 && units[size_t(caret)] < 0xDC00) ? 2 : 1;
            caret = std::min(caret, int(units.size()));
            Win32HeadlessImeCompose(p.window, p.text.c_str(), caret);
            break;
        }
        case ImePending::kCommit: Win32HeadlessImeCommit(p.window, p.text.c_str()); break;
        case ImePending::kEnd: Win32HeadlessImeEnd(p.window); break;
        }
    }
}
} // namespace win32
