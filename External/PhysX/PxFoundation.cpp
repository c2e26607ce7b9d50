// The foundation, error reporting, tasks, geometry holders and memory streams.
// Real: all of it. The solver's allocations go through the engine's allocator
// while a foundation exists.
#include "External/PhysX/PxFoundation.h"

#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxGeometry.h"
#include "External/PhysX/PxTask.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace physx
{
namespace
{
// Holds the single foundation and, through it, sends the solver's memory requests and the layer's
// error reports to the engine's callbacks. Creation sets this pointer before installing the
// allocation hooks, which read it without a check, and release undoes the two in reverse. The rest
// stands apart from that state: tasks are submitted when their reference count runs out, geometry
// holders pick a concrete type by its tag, and the memory streams append to or read from byte
// blocks.
PxFoundation* gFoundation = nullptr;

void* FoundationAlignedAlloc(size_t size, int alignment)
{
    // The engine's allocator hands out 16-byte aligned blocks, which is all
    // the solver asks for.
    (void)alignment;
    return gFoundation->getAllocatorCallback().allocate(size, "solver", __FILE__, __LINE__);
}

void FoundationAlignedFree(void* ptr)
{
    if (ptr != nullptr)
        gFoundation->getAllocatorCallback().deallocate(ptr);
}

void* FoundationAlloc(size_t size) { return FoundationAlignedAlloc(size, 16); }
} // namespace

void PxFoundation::error(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) const
{
    // The level is a bit mask: a level of 12 passes eINVALID_PARAMETER (4) and eINVALID_OPERATION
    // (8) and drops eDEBUG_WARNING (2). Filtering first saves the formatting.
    if ((static_cast<PxI32>(mErrorLevel) & static_cast<PxI32>(code)) == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    mErrorCallback->reportError(code, text, file, line);
}

void PxReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
{
    // With no foundation there is no callback to report to, so the message is dropped.
    if (gFoundation == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text is already formatted, so it is passed as an argument; used as the format itself, a
    // percent sign in it would be interpreted again. Messages longer than 1023 characters are cut
    // by the buffer.
    gFoundation->error(code, file, line, "%s", text);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != PX_PHYSICS_VERSION)
    {
        // Reported straight to the callback passed in, because the failed call has no foundation
        // of its own to report through.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: the version asked for is not the one of this layer",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation already exists", __FILE__, __LINE__);
        return nullptr;
    }
    gFoundation = new PxFoundation(allocator, errorCallback);
    // Bullet keeps separate hooks for aligned and plain allocations, so both pairs are replaced.
    // Memory obtained through them must also be freed while they are installed.
    btAlignedAllocSetCustomAligned(FoundationAlignedAlloc, FoundationAlignedFree);
    btAlignedAllocSetCustom(FoundationAlloc, FoundationAlignedFree);
    return gFoundation;
}

PxFoundation* PxGetFoundation() { return gFoundation; }

void PxFoundation::release()
{
    // The dispatchers go first, while the hooks and the foundation still work. Passing null then
    // restores Bullet's default allocators before the pointer they relied on is cleared.
    PxReleaseQueryDispatchers();
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    btAlignedAllocSetCustom(nullptr, nullptr);
    if (gFoundation == this)
        gFoundation = nullptr;
    delete this;
}

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    // The task starts with one reference of its own, so it can't be submitted until its creator
    // drops that one. The store overwrites any earlier count, so other references must be added
    // after this call.
    mRefCount.store(1);
    mCont.store(continuation);
    if (continuation != nullptr)
        continuation->addReference();
}

void PxLightCpuTask::addReference() { mRefCount.fetch_add(1); }

void PxLightCpuTask::removeReference()
{
    // fetch_sub returns the value before the subtraction, so exactly one caller sees 1 and submits
    // the task, even when several threads drop references at once.
    if (mRefCount.fetch_sub(1) == 1 && mTm != nullptr)
        mTm->submit(*this);
}

void PxLightCpuTask::release()
{
    // Gives back the reference taken in setContinuation. A continuation that two tasks point to
    // has a count of 3 with its own, and is submitted once both are released and its own is
    // dropped.
    if (PxBaseTask* continuation = mCont.load())
        continuation->removeReference();
}

void PxTaskManager::submit(PxBaseTask& task)
{
    if (mDispatcher != nullptr)
    {
        mDispatcher->submitTask(task);
        return;
    }
    // Without a dispatcher the task runs on the calling thread. Release must follow run, since it
    // may submit the continuation, which then runs nested inside this call.
    task.run();
    task.release();
}

const PxGeometry& PxGeometryHolder::any() const
{
    switch (mType)
    {
    case PxGeometryType::eBOX: return mBox;
    case PxGeometryType::eSPHERE: return mSphere;
    case PxGeometryType::eCAPSULE: return mCapsule;
    case PxGeometryType::ePLANE: return mPlane;
    case PxGeometryType::eCONVEXMESH: return mConvex;
    case PxGeometryType::eTRIANGLEMESH: return mTriangles;
    case PxGeometryType::eHEIGHTFIELD: return mHeightField;
    case PxGeometryType::eINVALID: break;
    }
    // A reference has to refer to something, so an invalid holder yields the box member; check the
    // holder's type before relying on the result.
    return mBox;
}

void PxGeometryHolder::storeAny(const PxGeometry& g)
{
    // The tag decides the downcast below, so a geometry's getType must match its real class.
    mType = g.getType();
    switch (mType)
    {
    case PxGeometryType::eBOX: mBox = static_cast<const PxBoxGeometry&>(g); break;
    case PxGeometryType::eSPHERE: mSphere = static_cast<const PxSphereGeometry&>(g); break;
    case PxGeometryType::eCAPSULE: mCapsule = static_cast<const PxCapsuleGeometry&>(g); break;
    case PxGeometryType::ePLANE: mPlane = static_cast<const PxPlaneGeometry&>(g); break;
    case PxGeometryType::eCONVEXMESH: mConvex = static_cast<const PxConvexMeshGeometry&>(g); break;
    case PxGeometryType::eTRIANGLEMESH: mTriangles = static_cast<const PxTriangleMeshGeometry&>(g); break;
    case PxGeometryType::eHEIGHTFIELD: mHeightField = static_cast<const PxHeightFieldGeometry&>(g); break;
    case PxGeometryType::eINVALID: break;
    }
}

bool PxIsValidGeometry(const PxGeometry& g)
{
    switch (g.getType())
    {
    case PxGeometryType::eBOX: return static_cast<const PxBoxGeometry&>(g).isValid();
    case PxGeometryType::eSPHERE: return static_cast<const PxSphereGeometry&>(g).isValid();
    case PxGeometryType::eCAPSULE: return static_cast<const PxCapsuleGeometry&>(g).isValid();
    case PxGeometryType::ePLANE: return true;
    case PxGeometryType::eCONVEXMESH: return static_cast<const PxConvexMeshGeometry&>(g).isValid();
    case PxGeometryType::eTRIANGLEMESH: return static_cast<const PxTriangleMeshGeometry&>(g).isValid();
    case PxGeometryType::eHEIGHTFIELD: return static_cast<const PxHeightFieldGeometry&>(g).isValid();
    case PxGeometryType::eINVALID: break;
    }
    return false;
}

PxU32 PxDefaultMemoryOutputStream::write(const void* src, PxU32 count)
{
    const auto* bytes = static_cast<const PxU8*>(src);
    // Appending may move the buffer, so a pointer from getData is good only until the next write.
    mData.insert(mData.end(), bytes, bytes + count);
    return count;
}

PxU32 PxDefaultMemoryInputData::read(void* dest, PxU32 count)
{
    // mPosition never passes mLength, so the subtraction can't wrap, and comparing with the
    // remainder avoids overflow in position plus count. With length 10, position 8 and count 4, it
    // reads 2 bytes and the next call returns 0.
    const PxU32 n = count < mLength - mPosition ? count : mLength - mPosition;
    if (n > 0)
        std::memcpy(dest, mData + mPosition, n);
    mPosition += n;
    return n;
}
} // namespace physx
