#pragma once
// The status word of the navigation core: bit 31 failure, bit 30 success,
// bit 29 in progress, and the detail bits below. The core reports through it
// and never logs; callers turn statuses into messages.
#include <cstdint>

typedef uint32_t NavStatus;

static const NavStatus kNavFailure = 0x80000000u;
static const NavStatus kNavSuccess = 0x40000000u;
static const NavStatus kNavInProgress = 0x20000000u;

static const NavStatus kNavStatusDetailMask = 0x00ffffffu;
static const NavStatus kNavWrongMagic = 0x1;
static const NavStatus kNavWrongVersion = 0x2;
static const NavStatus kNavOutOfMemory = 0x4;
static const NavStatus kNavInvalidParam = 0x8;
static const NavStatus kNavBufferTooSmall = 0x10;
static const NavStatus kNavOutOfNodes = 0x20;
static const NavStatus kNavPartialResult = 0x40;

// Failure is tested as a negative int32, as callers of the core do.
inline bool NavStatusFailed(NavStatus status) { return static_cast<int32_t>(status) < 0; }
inline bool NavStatusSucceeded(NavStatus status) { return (status & kNavSuccess) != 0; }
inline bool NavStatusDetail(NavStatus status, NavStatus detail) { return (status & detail) != 0; }
