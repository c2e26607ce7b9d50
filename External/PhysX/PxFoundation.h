#pragma once
// The physics layer's foundation: scalar and vector types, poses, the error
// codes, the allocator and error callbacks the engine hands in, and the
// foundation object that owns them.
// Real: every type here; the foundation routes the layer's and the solver's
// allocations through the allocator callback and its errors through the error
// callback, filtered by the error level.
// Threading: the callbacks may be called from any thread running a
// simulation task. PxCreateFoundation and release on the main thread.
// Ownership: the engine owns both callbacks and keeps them alive until the
// foundation is released. One foundation exists at a time.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx
{
using PxU8 = uint8_t;
using PxU16 = uint16_t;
using PxI16 = int16_t;
using PxU32 = uint32_t;
using PxI32 = int32_t;
using PxReal = float;
using PxF32 = float;

// The interface version the engine passes to every factory; another version
// is refused.
inline constexpr PxU32 PX_PHYSICS_VERSION = 0x03030100u;
inline constexpr PxReal PX_MAX_F32 = 3.4028235e38f;

struct PxVec3
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}
    constexpr explicit PxVec3(PxReal a) : x(a), y(a), z(a) {}

    constexpr PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr PxVec3 operator-() const { return {-x, -y, -z}; }
    constexpr PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const PxVec3& v) const { return !(*this == v); }
    constexpr PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    PxReal magnitude() const { return std::sqrt(dot(*this)); }
    constexpr PxReal magnitudeSquared() const { return dot(*this); }
    PxVec3 getNormalized() const
    {
        const PxReal m = magnitude();
        return m > 0.0f ? *this * (1.0f / m) : PxVec3();
    }
    constexpr PxVec3 multiply(const PxVec3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

// A rotation as a unit quaternion (x, y, z imaginary, w real).
struct PxQuat
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}
    // angle in radians about a unit axis
    PxQuat(PxReal angle, const PxVec3& unitAxis)
    {
        const PxReal s = std::sin(angle * 0.5f);
        x = unitAxis.x * s;
        y = unitAxis.y * s;
        z = unitAxis.z * s;
        w = std::cos(angle * 0.5f);
    }

    constexpr PxQuat operator*(const PxQuat& q) const
    {
        return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x, w * q.z + q.w * z + x * q.y - q.x * y,
                w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    constexpr PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    constexpr PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    constexpr PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // finite and of length 1 within 1e-3
    bool isSane() const { return isFinite() && std::fabs(magnitudeSquared() - 1.0f) < 1e-3f; }
};

struct PxIdentityTag
{
};
inline constexpr PxIdentityTag PxIdentity{};

// A rigid pose: rotate by q, then translate by p.
struct PxTransform
{
    PxQuat q;
    PxVec3 p;

    constexpr PxTransform() = default;
    constexpr explicit PxTransform(PxIdentityTag) {}
    constexpr explicit PxTransform(const PxVec3& position) : p(position) {}
    constexpr explicit PxTransform(const PxQuat& rotation) : q(rotation) {}
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}

    constexpr PxTransform operator*(const PxTransform& t) const { return {transform(t.p), q * t.q}; }
    constexpr PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    constexpr PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    constexpr PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
    // finite with a unit rotation: the only poses the layer accepts
    bool isValid() const { return p.isFinite() && q.isSane(); }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
};

// Error codes reported through the error callback; also the bits of the
// foundation's error level.
struct PxErrorCode
{
    enum Enum : PxI32
    {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1,
    };
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    // Must return memory aligned to 16 bytes, or null.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxFoundation
{
public:
    PxErrorCallback& getErrorCallback() const { return *mErrorCallback; }
    PxAllocatorCallback& getAllocatorCallback() const { return *mAllocator; }
    // The codes whose bits are set reach the error callback; all by default.
    void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL) { mErrorLevel = mask; }
    PxErrorCode::Enum getErrorLevel() const { return mErrorLevel; }
    // Releases the foundation; every object made under it must be gone.
    void release();

    // Reports through the callback when the level lets the code through.
    void error(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errorCallback) : mAllocator(&allocator), mErrorCallback(&errorCallback) {}
    ~PxFoundation() = default;

    PxAllocatorCallback* mAllocator;
    PxErrorCallback* mErrorCallback;
    PxErrorCode::Enum mErrorLevel = PxErrorCode::eMASK_ALL;
};

// A list whose first N entries live inside it: the layer's objects mostly
// hold one shape or one material, and take no allocation for it.
template<class T, size_t N>
class PxInlineArray
{
public:
    PxInlineArray() = default;
    PxInlineArray(const PxInlineArray&) = delete;
    PxInlineArray& operator=(const PxInlineArray&) = delete;
    ~PxInlineArray() { delete[] mHeap; }

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    T* data() { return mHeap != nullptr ? mHeap : mInline; }
    const T* data() const { return mHeap != nullptr ? mHeap : mInline; }
    T* begin() { return data(); }
    T* end() { return data() + mSize; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + mSize; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& back() { return data()[mSize - 1]; }
    void clear() { mSize = 0; }
    void push_back(const T& v)
    {
        if (mSize == capacity())
        {
            const size_t grown = capacity() * 2;
            T* next = new T[grown];
            for (size_t i = 0; i < mSize; ++i)
                next[i] = data()[i];
            delete[] mHeap;
            mHeap = next;
            mCapacity = grown;
        }
        data()[mSize++] = v;
    }
    // Keeps the order of the rest.
    void erase(T* at)
    {
        for (T* p = at; p + 1 < end(); ++p)
            *p = *(p + 1);
        --mSize;
    }

private:
    size_t capacity() const { return mHeap != nullptr ? mCapacity : N; }

    T mInline[N] = {};
    T* mHeap = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

// Byte streams for cooked meshes: cooking writes, the physics object reads.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    // Returns the number of bytes written.
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Returns the number of bytes read: fewer than count at the end.
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

// Null on a version other than PX_PHYSICS_VERSION or while another
// foundation exists (both reported to errorCallback as invalid operations).
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
// The foundation in use, or null.
PxFoundation* PxGetFoundation();
} // namespace physx
