#pragma once
// The per-open-file stream behind memory and archive entries and behind
// stream-backed entries. A stream is used by one thread at a time; the data it
// reads may be shared (each implementation states its own locking). Failures
// are reported by result; nothing is logged.
#include <cstdint>

class FileStream
{
public:
    virtual ~FileStream() {}
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* count) = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* count) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* count) = 0;
    // Origins as FileSeekOrigin: 2 current, 3 end (size minus offset), else begin.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    virtual bool IsValid() { return true; }
};
