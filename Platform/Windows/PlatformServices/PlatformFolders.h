#pragma once
// System folders outside the file-system handler, each cached for the life of
// the process by the first call that succeeds (an empty answer is not kept,
// so the next call looks again).
//
// Threading: any thread; the caches are guarded. Errors: an empty string when
// the folder cannot be had; nothing is logged.
#include "Runtime/Core/Containers/VelkaStr.h"

// The per-user folder that low-integrity writers may use: $XDG_CONFIG_HOME
// when it is an absolute path, else $HOME/.config. Not created here. The
// persistent data folder is built on it.
VelkaStr GetLocalLowFolder();
// The temporary folder with exactly one trailing "/": $TMPDIR when it is an
// absolute path, else the system's.
VelkaStr GetTempFolder();
