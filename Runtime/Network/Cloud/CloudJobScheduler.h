#pragma once
// The file work of one cloud service handler on a queue of one worker
// ("CloudJobScheduler::FileSystemJobQueue"). Jobs wait in a list of the
// scheduler's own and one job of the queue runs them in the order
// scheduled, so however many are waiting, none runs beside another and no
// chain of queue groups builds up.
// Threading: Create, Shutdown and WaitForIdle on the main thread; Schedule
// from any thread, the worker's jobs included.
// Errors: Schedule on a scheduler without a queue drops the job (false).
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class JobQueue;

// A job as the scheduler keeps it, called once. A callable of up to four
// words is kept inline: an event's job (a reference and the handler) costs
// no allocation on the thread that queues it nor a free on the worker.
class CloudJob
{
public:
    CloudJob() = default;
    template<typename Function, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Function>, CloudJob>>>
    CloudJob(Function&& function) // NOLINT: made from any callable, as a std::function is
    {
        using Stored = std::decay_t<Function>;
        if constexpr (sizeof(Stored) <= kInlineSize && alignof(Stored) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<Stored>)
        {
            new (m_Storage) Stored(std::forward<Function>(function));
            m_Ops = &InlineOps<Stored>::kOps;
        }
        else
        {
            *reinterpret_cast<Stored**>(m_Storage) = new Stored(std::forward<Function>(function));
            m_Ops = &HeapOps<Stored>::kOps;
        }
    }
    CloudJob(CloudJob&& other) noexcept { Take(other); }
    CloudJob& operator=(CloudJob&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            Take(other);
        }
        return *this;
    }
    CloudJob(const CloudJob&) = delete;
    CloudJob& operator=(const CloudJob&) = delete;
    ~CloudJob() { Clear(); }

    explicit operator bool() const { return m_Ops != nullptr; }
    void operator()() { m_Ops->invoke(m_Storage); }

private:
    static constexpr size_t kInlineSize = 4 * sizeof(void*);
    struct Ops
    {
        void (*invoke)(void* storage);
        void (*move)(void* from, void* to); // leaves from destroyed
        void (*destroy)(void* storage);
    };
    template<typename Stored>
    struct InlineOps
    {
        static void Invoke(void* storage) { (*static_cast<Stored*>(storage))(); }
        static void Move(void* from, void* to)
        {
            new (to) Stored(std::move(*static_cast<Stored*>(from)));
            static_cast<Stored*>(from)->~Stored();
        }
        static void Destroy(void* storage) { static_cast<Stored*>(storage)->~Stored(); }
        static constexpr Ops kOps = {&Invoke, &Move, &Destroy};
    };
    template<typename Stored>
    struct HeapOps
    {
        static void Invoke(void* storage) { (**static_cast<Stored**>(storage))(); }
        static void Move(void* from, void* to) { *static_cast<Stored**>(to) = *static_cast<Stored**>(from); }
        static void Destroy(void* storage) { delete *static_cast<Stored**>(storage); }
        static constexpr Ops kOps = {&Invoke, &Move, &Destroy};
    };

    void Take(CloudJob& other)
    {
        m_Ops = std::exchange(other.m_Ops, nullptr);
        if (m_Ops != nullptr)
            m_Ops->move(other.m_Storage, m_Storage);
    }
    void Clear()
    {
        if (m_Ops != nullptr)
            std::exchange(m_Ops, nullptr)->destroy(m_Storage);
    }

    alignas(std::max_align_t) unsigned char m_Storage[kInlineSize];
    const Ops* m_Ops = nullptr;
};

class CloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler();
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when the queue exists already.
    bool Create();
    // Runs what is waiting, then destroys the queue; false when none.
    bool Shutdown();
    bool Schedule(CloudJob job);
    // Returns once every job scheduled so far, and those they scheduled, has run.
    void WaitForIdle();
    bool IsCreated() const;

private:
    static void Drain(void* self);

    mutable std::mutex m_Lock;
    std::condition_variable m_Idle;
    JobQueue* m_Queue = nullptr;
    std::vector<CloudJob> m_Jobs;
    // The batch the worker runs; the two lists trade places, so neither
    // allocates once it has grown. One drain at a time uses it.
    std::vector<CloudJob> m_Batch;
    bool m_Draining = false;
};
