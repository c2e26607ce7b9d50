/*
 * Holds one process-wide flag; relaxed ordering is enough because a reader learns only that a quit
 * was asked for, and no other data is published through it.
 */
#include "Runtime/Core/Misc/QuitRequest.h"

#include <atomic>

namespace
{
std::atomic<bool> s_ExternalQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");
}

void RaiseExternalQuitRequest() noexcept { s_ExternalQuitRequested.store(true, std::memory_order_relaxed); }

void ClearExternalQuitRequest() noexcept { s_ExternalQuitRequested.store(false, std::memory_order_relaxed); }

bool IsExternalQuitRequested() noexcept { return s_ExternalQuitRequested.load(std::memory_order_relaxed); }
