#pragma once
// Lets a test know that another thread of this process is asleep in a futex
// wait (a lock, a semaphore, a join) or in poll (a message loop's wait)
// rather than merely about to enter one, read from /proc/self/task/<tid>. It
// cannot tell which futex or descriptor: a test uses it where the thread has
// only one place to block. Any thread.
#include <sys/types.h>
#include <vector>

// The calling thread's kernel id (gettid).
pid_t CurrentThreadKernelId();

// True when the thread sleeps in the kernel inside the futex call now.
bool IsThreadBlockedInFutex(pid_t tid);

// Polls until the thread blocks in a futex wait; false after limitSeconds.
bool WaitUntilThreadBlocksInFutex(pid_t tid, int limitSeconds = 10);

// True when the thread sleeps in a futex wait of a semaphore or condition
// (the bitset wait glibc uses for those), not of a contended mutex.
bool IsThreadBlockedInConditionWait(pid_t tid);

// The kernel ids of this process's threads whose name is name.
std::vector<pid_t> ThreadsNamed(const char* name);

// True when the thread sleeps in the kernel inside poll or ppoll now.
bool IsThreadBlockedInPoll(pid_t tid);

// Polls until the thread blocks in poll or ppoll; false after limitSeconds.
bool WaitUntilThreadBlocksInPoll(pid_t tid, int limitSeconds = 10);
