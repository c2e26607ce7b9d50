#pragma once
// The records of a minidump file as the other platform's debuggers read it:
// a header, a stream directory and the streams this layer writes (system
// information, the exception, the thread list and the module list), with the
// AMD64 register context. Byte-exact, little-endian, 4-byte packed where the
// layout is (the context keeps its natural 16-byte alignment).
//
// Threading: plain data, no state. Ownership and errors: none.
#include <cstddef>
#include <cstdint>

namespace velka::minidump
{
constexpr uint32_t kSignature = 0x504D444Du; // "MDMP"
constexpr uint32_t kVersion = 0xA793u;       // low half; the high half is the writer's own

enum StreamType : uint32_t
{
    kThreadListStream = 3,
    kModuleListStream = 4,
    kExceptionStream = 6,
    kSystemInfoStream = 7,
};

constexpr uint16_t kProcessorArchitectureAmd64 = 9;
// The platform id that readers take for a Linux process.
constexpr uint32_t kPlatformIdLinux = 0x8201u;

constexpr uint32_t kContextAmd64 = 0x00100000u;
constexpr uint32_t kContextControl = kContextAmd64 | 0x1u;
constexpr uint32_t kContextInteger = kContextAmd64 | 0x2u;
constexpr uint32_t kContextSegments = kContextAmd64 | 0x4u;
constexpr uint32_t kContextFloatingPoint = kContextAmd64 | 0x8u;

// A module's code-view record for an ELF image: this signature, then the
// image's build id bytes.
constexpr uint32_t kCvSignatureElfBuildId = 0x4270454Cu; // "LEpB"

#pragma pack(push, 4)
struct LocationDescriptor
{
    uint32_t DataSize;
    uint32_t Rva;
};
static_assert(sizeof(LocationDescriptor) == 8);

struct MemoryDescriptor
{
    uint64_t StartOfMemoryRange;
    LocationDescriptor Memory;
};
static_assert(sizeof(MemoryDescriptor) == 16);

struct Header
{
    uint32_t Signature;
    uint32_t Version;
    uint32_t NumberOfStreams;
    uint32_t StreamDirectoryRva;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint64_t Flags;
};
static_assert(sizeof(Header) == 32);

struct Directory
{
    uint32_t StreamType;
    LocationDescriptor Location;
};
static_assert(sizeof(Directory) == 12);

struct Thread
{
    uint32_t ThreadId;
    uint32_t SuspendCount;
    uint32_t PriorityClass;
    uint32_t Priority;
    uint64_t Teb;
    MemoryDescriptor Stack;
    LocationDescriptor ThreadContext;
};
static_assert(sizeof(Thread) == 48);
static_assert(offsetof(Thread, Stack) == 24 && offsetof(Thread, ThreadContext) == 40);

struct FixedFileInfo
{
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
static_assert(sizeof(FixedFileInfo) == 52);

struct Module
{
    uint64_t BaseOfImage;
    uint32_t SizeOfImage;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint32_t ModuleNameRva;
    FixedFileInfo VersionInfo;
    LocationDescriptor CvRecord;
    LocationDescriptor MiscRecord;
    uint64_t Reserved0;
    uint64_t Reserved1;
};
static_assert(sizeof(Module) == 108);
static_assert(offsetof(Module, ModuleNameRva) == 20 && offsetof(Module, CvRecord) == 76);

constexpr int kExceptionMaximumParameters = 15;

struct ExceptionRecord
{
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    uint64_t ExceptionRecord;
    uint64_t ExceptionAddress;
    uint32_t NumberParameters;
    uint32_t UnusedAlignment;
    uint64_t ExceptionInformation[kExceptionMaximumParameters];
};
static_assert(sizeof(ExceptionRecord) == 152);

struct ExceptionStream
{
    uint32_t ThreadId;
    uint32_t Alignment;
    ExceptionRecord Exception;
    LocationDescriptor ThreadContext;
};
static_assert(sizeof(ExceptionStream) == 168);
static_assert(offsetof(ExceptionStream, ThreadContext) == 160);

struct SystemInfo
{
    uint16_t ProcessorArchitecture;
    uint16_t ProcessorLevel;
    uint16_t ProcessorRevision;
    uint8_t NumberOfProcessors;
    uint8_t ProductType;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildNumber;
    uint32_t PlatformId;
    uint32_t CSDVersionRva;
    uint16_t SuiteMask;
    uint16_t Reserved2;
    // The x86 form of the processor union: CPUID's vendor words, leaf 1's
    // EAX and EDX, and leaf 0x80000001's EDX.
    uint32_t VendorId[3];
    uint32_t VersionInformation;
    uint32_t FeatureInformation;
    uint32_t AMDExtendedCpuFeatures;
};
static_assert(sizeof(SystemInfo) == 56);
static_assert(offsetof(SystemInfo, CSDVersionRva) == 24 && offsetof(SystemInfo, VendorId) == 32);
#pragma pack(pop)

// The AMD64 register context. FltSave has the FXSAVE layout.
struct alignas(16) ContextAmd64
{
    uint64_t P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
    uint32_t ContextFlags;
    uint32_t MxCsr;
    uint16_t SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
    uint32_t EFlags;
    uint64_t Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    uint64_t Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    uint64_t Rip;
    uint8_t FltSave[512];
    uint8_t VectorRegister[26 * 16];
    uint64_t VectorControl;
    uint64_t DebugControl;
    uint64_t LastBranchToRip;
    uint64_t LastBranchFromRip;
    uint64_t LastExceptionToRip;
    uint64_t LastExceptionFromRip;
};
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(offsetof(ContextAmd64, ContextFlags) == 0x30 && offsetof(ContextAmd64, SegCs) == 0x38);
static_assert(offsetof(ContextAmd64, EFlags) == 0x44 && offsetof(ContextAmd64, Rax) == 0x78);
static_assert(offsetof(ContextAmd64, Rsp) == 0x98 && offsetof(ContextAmd64, Rip) == 0xF8);
static_assert(offsetof(ContextAmd64, FltSave) == 0x100 && offsetof(ContextAmd64, VectorRegister) == 0x300);
static_assert(offsetof(ContextAmd64, VectorControl) == 0x4A0);
} // namespace velka::minidump
