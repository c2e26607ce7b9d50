#pragma once
// Win32 layer: input-method contexts and the IME messages.
// Real: one default input context per window, made on first use; a window
// associated with no context has none until one is associated again; the
// composition string, its result string and the caret (GCS_COMPSTR,
// GCS_RESULTSTR, GCS_CURSORPOS) as UTF-16; the conversion status
// (IME_CMODE_NATIVE in bit 0); NI_COMPOSITIONSTR with CPS_COMPLETE (the
// pending text becomes the result, sent as WM_IME_COMPOSITION) or
// CPS_CANCEL, either ending with WM_IME_ENDCOMPOSITION; NI_CLOSECANDIDATE; the
// open status. With the X11 back end the contexts are fed by the input
// method's pre-edit callbacks (X11Ime.cpp), headless by the injections below.
// Fake: no candidate lists, no reconversion, no IME window of the layer's
// own; DefWindowProcW answers the IME messages with 0 and makes no
// WM_IME_CHAR.
//
// Threading: everything on the thread that runs the message loop (the
// injections send their messages at once, so the context a handler reads
// is the one the message is about). Errors: null, FALSE or IMM_ERROR_* with the
// last error set for a context or window that is not there.
#include <cstdint>

#include "External/Win32/Window.h"

typedef struct HIMC__* HIMC;

#define WM_IME_STARTCOMPOSITION 0x010D
#define WM_IME_ENDCOMPOSITION 0x010E
#define WM_IME_COMPOSITION 0x010F
#define WM_IME_NOTIFY 0x0282
#define WM_IME_REQUEST 0x0288

#define GCS_COMPSTR 0x0008
#define GCS_CURSORPOS 0x0080
#define GCS_RESULTSTR 0x0800
#define IMM_ERROR_NODATA (-1)
#define IMM_ERROR_GENERAL (-2)

#define IMN_CHANGECANDIDATE 0x0003
#define IMN_CLOSECANDIDATE 0x0004
#define IMN_OPENCANDIDATE 0x0005
#define IMN_SETCONVERSIONMODE 0x0006
#define IMR_QUERYCHARPOSITION 0x0006
#define IME_CMODE_NATIVE 0x0001

#define NI_CLOSECANDIDATE 0x0011
#define NI_COMPOSITIONSTR 0x0015
#define CPS_COMPLETE 0x0001
#define CPS_CANCEL 0x0004

struct IMECHARPOSITION
{
    DWORD dwSize;
    DWORD dwCharPos;
    POINT pt;
    UINT cLineHeight;
    RECT rcDocument;
};

HIMC ImmGetContext(HWND window) noexcept;
BOOL ImmReleaseContext(HWND window, HIMC context) noexcept;
// The previous context is answered; null detaches the window's context.
HIMC ImmAssociateContext(HWND window, HIMC context) noexcept;
// The window's own default context; for ImmAssociateContext.
HIMC ImmGetDefaultContext(HWND window) noexcept;
// Bytes copied (or needed, with a null buffer or a length of 0); the caret
// (GCS_CURSORPOS) is answered in UTF-16 units.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferLength) noexcept;
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value) noexcept;
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence) noexcept;
BOOL ImmSetOpenStatus(HIMC context, BOOL open) noexcept;
BOOL ImmGetOpenStatus(HIMC context) noexcept;

// Injections, as an input method would act; nothing happens for a window
// without an input context. Composing: the composition string
// and caret are set (a first one posts WM_IME_STARTCOMPOSITION), then
// WM_IME_COMPOSITION with GCS_COMPSTR | GCS_CURSORPOS. Committing: the
// result string is set, the composition cleared, WM_IME_COMPOSITION with
// GCS_RESULTSTR, then WM_IME_ENDCOMPOSITION. Ending: the composition is
// cleared and WM_IME_ENDCOMPOSITION posted. UTF-8 in.
void Win32HeadlessImeCompose(HWND window, const char* composition, int caret) noexcept;
void Win32HeadlessImeCommit(HWND window, const char* result) noexcept;
void Win32HeadlessImeEnd(HWND window) noexcept;
// The conversion status changes: WM_IME_NOTIFY with IMN_SETCONVERSIONMODE.
void Win32HeadlessImeConversion(HWND window, DWORD conversion) noexcept;
// Any other notification (the candidate ones).
void Win32HeadlessImeNotify(HWND window, DWORD command) noexcept;
// Test observation: contexts alive, and the NI_* actions seen so far.
int Win32TestImeContextCount() noexcept;
int Win32TestImeNotifyCount(DWORD action) noexcept;
