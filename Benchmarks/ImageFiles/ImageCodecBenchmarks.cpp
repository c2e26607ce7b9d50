// PNG and JPEG through the engine's encoders and texture-loading decoders
// (the decoders alone and the whole LoadImageIntoTexture call), each against
// libpng or libjpeg-turbo called directly with the same settings on the same
// pixels; and Texture2D::Apply of a 1024 x 1024 RGBA32 texture with mips on
// the recording device. Items are pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Side of the square test picture, so one iteration handles 1024 * 1024 = 1048576 pixels.
// Destination buffers and row tables are sized from it, while the direct decoders take width and
// height from the file header, so those buffers fit only files encoded from CodecPicture.
constexpr int kCodecSide = 1024;

// A picture that compresses like a photograph more than like noise:
// gradients with a little high-frequency detail.
std::vector<uint8_t> CodecPicture(int channels)
{
    // The seed is fixed, so two calls with the same channel count return identical bytes. The byte
    // comparisons between engine and direct output depend on that, since each side may build its
    // own copy of the picture.
    std::vector<uint8_t> v(size_t(kCodecSide) * kCodecSide * channels);
    uint32_t s = 777;
    for (int y = 0; y < kCodecSide; ++y)
        for (int x = 0; x < kCodecSide; ++x)
        {
            // Linear congruential step, one per pixel, wrapping modulo 2^32 by unsigned
            // arithmetic. The top three bits are the ones used, giving a detail of 0 to 7 that is
            // added alike to red, green and blue.
            s = s * 1664525u + 1013904223u;
            uint8_t* p = &v[(size_t(y) * kCodecSide + x) * channels];
            const int detail = int(s >> 29);
            // The sum may pass 255 and wrap: at x = 1023 the gradient is 255, and with a detail of
            // 7 the sum 262 is stored as 6. The narrowing cast makes this defined behaviour, and
            // the sharp edge is part of the picture.
            p[0] = uint8_t((x >> 2) + detail);
            p[1] = uint8_t((y >> 2) + detail);
            p[2] = uint8_t(((x + y) >> 3) + detail);
            if (channels == 4)
                p[3] = uint8_t(255 - (x >> 3));
        }
    return v;
}

// ---- direct libpng

void DirectPNGWrite(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the vector that DirectPNGEncodeRows registered with png_set_write_fn. Bytes
    // are appended, so the vector must be empty before an encode starts.
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is buffered outside the vector, so there is nothing to flush. It is still passed
// explicitly because libpng replaces a null flush callback with its stdio one, which would treat
// the vector pointer as a FILE.
void DirectPNGFlush(png_structp) {}

// Holds the setjmp in a function of its own that owns no object with a destructor, because a
// longjmp out of libpng would skip destructors. The png and info structs belong to
// DirectPNGEncode, which destroys them on both the normal and the error path.
void DirectPNGEncodeRows(png_structp png, png_infop info, const uint8_t* pixels, int channels, std::vector<uint8_t>* out)
{
    // The first pass returns 0 and goes on; a libpng error jumps back here with a nonzero value
    // and ends the encode. It has to be armed before the calls below, since they can raise errors.
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_write_fn(png, out, &DirectPNGWrite, &DirectPNGFlush);
    // Has to match the engine's encoder: another level would normally give other bytes, and
    // BM_PNGEncode_Direct would then be skipped by SameOutput. It must be set before pixel data is
    // compressed.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kCodecSide, kCodecSide, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t(kCodecSide) * channels;
    // The picture is stored bottom row first while PNG stores the top row first, so rows are
    // written from the last to the first. With 4 channels the first row written starts at byte
    // 1023 * 4096 = 4190208.
    for (int y = kCodecSide - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * rowBytes));
    png_write_end(png, info);
}

// Encodes one picture into out and returns the byte count. A libpng write struct serves a single
// image, so creating and destroying it is part of the measured cost.
size_t DirectPNGEncode(const uint8_t* pixels, int channels, std::vector<uint8_t>& out)
{
    // The write callback appends, so clearing makes the returned size that of this file alone.
    out.clear();
    out.reserve(4096);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    DirectPNGEncodeRows(png, info, pixels, channels, &out);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// Read cursor over a PNG in memory. It borrows the bytes, so the file vector must outlive the
// decode, and position never exceeds size because DirectPNGRead checks before it advances.
struct DirectPNGSource
{
    const uint8_t* data;
    size_t size, position;
};

void DirectPNGRead(png_structp png, png_bytep out, png_size_t length)
{
    DirectPNGSource* s = static_cast<DirectPNGSource*>(png_get_io_ptr(png));
    // Comparing the remaining bytes avoids the overflow that position + length could have.
    // png_error does not return: it jumps to the setjmp in DirectPNGDecodeRows, so a truncated
    // file copies nothing here and the decode yields 0.
    if (s->size - s->position < length)
        png_error(png, "Read Error");
    std::memcpy(out, s->data + s->position, length);
    s->position += length;
}

// Decodes an RGB or RGBA file to four bytes a pixel, alpha first, bottom row first. The caller
// supplies destination with width * height * 4 bytes and rows with one entry per image row; the
// row table is passed in because a vector created here would not be released when libpng jumps
// out. Returns 0 on a libpng error and 1 otherwise.
int DirectPNGDecodeRows(png_structp png, png_infop info, DirectPNGSource* source, uint8_t* destination, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_set_read_fn(png, source, &DirectPNGRead);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    // Files without alpha get an opaque 0xFF in front of each pixel, giving A, R, G, B. Files with
    // alpha reach the same order through the swap below, which moves their last byte to the front.
    if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
    png_set_strip_16(png);
    png_set_packing(png);
    // A checksum mismatch in a chunk neither warns nor stops the decode; the data is used as it
    // is.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Gives 1 for a plain file and 7 for an interlaced one. The files made here are not
    // interlaced, so the row loop below runs once.
    const int passes = png_set_interlace_handling(png);
    // Applies the transformations requested above to the info struct, so it must come after all of
    // them and before any row is read.
    png_read_update_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const size_t rowBytes = size_t(png_get_image_width(png, info)) * 4;
    // Flips the image by pointing libpng's first row at the last row of the buffer: for h = 1024,
    // rows[0] starts at 1023 * 4096 = 4190208 and rows[1023] at 0.
    for (png_uint_32 i = 0; i < h; ++i)
        rows[i] = destination + size_t(h - 1 - i) * rowBytes;
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows, nullptr, h);
    // Reads on through the end chunk, so the work after the last pixel row is part of the decode.
    png_read_end(png, nullptr);
    return 1;
}

// ---- direct libjpeg-turbo

struct DirectJPEGError
{
    // Must stay the first member: libjpeg hands back a pointer to the manager, and
    // DirectJPEGErrorExit casts it to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};
// libjpeg requires that error_exit never returns, and its default one ends the process. Jumping
// back lets the encode or decode destroy its state and return 0 instead.
void DirectJPEGErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<DirectJPEGError*>(cinfo->err)->jump, 1); }

// Encodes the RGB picture at quality 75 and returns the byte count, or 0 after a libjpeg error.
// Call it with *buffer null and *size 0, so that libjpeg allocates the output; the caller then
// releases it with free().
size_t DirectJPEGEncode(const uint8_t* pixels, unsigned char** buffer, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    DirectJPEGError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &DirectJPEGErrorExit;
    // Armed before the first libjpeg call that can report an error, since the error handler jumps
    // to this point.
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = kCodecSide;
    cinfo.image_height = kCodecSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the quantisation tables, so the quality
    // call has to follow it.
    jpeg_set_defaults(&cinfo);
    // The same 75 that is passed to EncodeImageToJPG; with a different value the output comparison
    // in BM_JPEGEncode_Direct would fail.
    jpeg_set_quality(&cinfo, 75, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    // Bottom-up storage again: JPEG takes the top scanline first, which is the last row in memory,
    // at byte 1023 * 3072 = 3142656.
    for (int y = kCodecSide - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(y) * kCodecSide * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Read after jpeg_finish_compress, which is when the memory destination stores the final size
    // and buffer address.
    return *size;
}

// Decodes to tightly packed RGB with the bottom row first. The destination must hold width *
// height * 3 bytes of the image named in the file header. Returns 0 after a libjpeg error.
int DirectJPEGDecode(const std::vector<uint8_t>& file, uint8_t* destination)
{
    jpeg_decompress_struct cinfo;
    DirectJPEGError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &DirectJPEGErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Has to sit between reading the header, which picks a default output space, and starting
    // decompression, which fixes it.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int h = int(cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = destination + size_t(h - 1 - int(cinfo.output_scanline)) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

// Encodes with the engine and copies the result into a std::vector, so that it can be compared
// with the direct output by ==. It also supplies the input file of the PNG decode benchmarks.
std::vector<uint8_t> EnginePNG(const std::vector<uint8_t>& pixels, int channels)
{
    dynamic_array<uint8_t> out;
    EncodeImageToPNG(ImageReference(kCodecSide, kCodecSide, kCodecSide * channels, channels == 4 ? kTexFormatRGBA32 : kTexFormatRGB24,
                                    const_cast<uint8_t*>(pixels.data())),
                     out);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// The reference only measures the same work when it gives the engine's
// bytes or pixels; checked once, outside the timing.
bool SameOutput(benchmark::State& state, const std::vector<uint8_t>& engine, const std::vector<uint8_t>& direct)
{
    // An empty engine result means that its encode or decode failed. Without this test, two
    // failures that both gave nothing would count as a match.
    if (!engine.empty() && engine == direct)
        return true;
    state.SkipWithError("the direct call's output differs from the engine's: different settings");
    return false;
}

std::vector<uint8_t> EnginePNGPixels(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> pixels(size_t(kCodecSide) * kCodecSide * 4);
    PNGImageDecoder decoder;
    // Uses the same decode arguments as BM_PNGDecode_Engine, so the comparison covers the work
    // that is timed there. A failure is reported as an empty vector, which SameOutput rejects.
    if (!decoder.SetSource(file.data(), file.size()) || !decoder.Decode(pixels.data(), kCodecSide * 4, true, kTexFormatARGB32))
        pixels.clear();
    return pixels;
}

std::vector<uint8_t> EngineJPEGPixels(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> pixels(size_t(kCodecSide) * kCodecSide * 3);
    JPEGImageDecoder decoder;
    if (!decoder.SetSource(file.data(), file.size()) || !decoder.Decode(pixels.data(), kCodecSide * 3, true, kTexFormatRGB24))
        pixels.clear();
    return pixels;
}

// The device, caps and object model a Texture2D needs, restored on exit.
class TextureWorld
{
public:
    TextureWorld()
    {
        // Installs a pointer to this object's own member as the global device, so the world has to
        // outlive all use of the textures made in it.
        SetGfxDevice(&m_Device);
        // The caps are process-wide and shared with the other benchmarks, so the old values are
        // kept here before they are overwritten and put back by the destructor.
        m_SavedNPOT = gGraphicsCaps.npotTextures;
        m_SavedMax = gGraphicsCaps.maxTextureSize;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 16384;
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
    }
    ~TextureWorld()
    {
        // Teardown runs in this order so that the object model and the texture class go down while
        // the device is still installed. The global device pointer is then cleared before
        // m_Device, destroyed right after this body, ceases to exist.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps.npotTextures = m_SavedNPOT;
        gGraphicsCaps.maxTextureSize = m_SavedMax;
    }
    // A copy would run the teardown a second time, and the global device pointer would still refer
    // to the first object's member.
    TextureWorld(const TextureWorld&) = delete;
    TextureWorld& operator=(const TextureWorld&) = delete;

    // Returns a 1024 x 1024 texture that the benchmarks use through a plain pointer and do not
    // delete; it must not be used after the world has ended.
    Texture2D* MakeTexture(TextureFormat format, int flags)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->InitTexture(kCodecSide, kCodecSide, format, flags);
        return texture;
    }
    RecordingGfxDevice& Device() { return m_Device; }

private:
    RecordingGfxDevice m_Device;
    int m_SavedNPOT = 0;
    int m_SavedMax = 0;
};

void BM_PNGEncode_Engine(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> pixels = CodecPicture(channels);
    const ImageReference image(kCodecSide, kCodecSide, kCodecSide * channels, channels == 4 ? kTexFormatRGBA32 : kTexFormatRGB24,
                               const_cast<uint8_t*>(pixels.data()));
    for (auto _ : state)
    {
        // Created anew in each iteration so that growing the output from nothing is timed, as it
        // is in the direct benchmark.
        dynamic_array<uint8_t> out;
        benchmark::DoNotOptimize(EncodeImageToPNG(image, out));
        benchmark::DoNotOptimize(out.data());
    }
    // iterations() is a 64-bit count and stands first, so the whole product is computed in 64
    // bits.
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
// The argument is the channel count: 4 encodes RGBA32 and 3 encodes RGB24.
BENCHMARK(BM_PNGEncode_Engine)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PNGEncode_Direct(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> pixels = CodecPicture(channels);
    std::vector<uint8_t> check;
    DirectPNGEncode(pixels.data(), channels, check);
    // Runs once before the timed loop. PNG output depends on filter and compression settings, so
    // equal bytes show that both sides do the same encoding work.
    if (!SameOutput(state, EnginePNG(pixels, channels), check))
        return;
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        benchmark::DoNotOptimize(DirectPNGEncode(pixels.data(), channels, out));
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_PNGEncode_Direct)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PNGDecode_Engine(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> file = EnginePNG(CodecPicture(channels), channels);
    // Four bytes a pixel even for the 3-channel file, because the decoder is asked for ARGB32 in
    // both cases.
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 4);
    for (auto _ : state)
    {
        PNGImageDecoder decoder;
        decoder.SetSource(file.data(), file.size());
        benchmark::DoNotOptimize(decoder.Decode(destination.data(), kCodecSide * 4, true, kTexFormatARGB32));
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_PNGDecode_Engine)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

// The texture already has the file's size and format, as on a reload, so the
// call decodes straight into its pixels.
void BM_PNGDecode_LoadImage(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> file = EnginePNG(CodecPicture(channels), channels);
    TextureWorld world;
    Texture2D* texture = world.MakeTexture(kTexFormatARGB32, 0);
    for (auto _ : state)
    {
        // A failed decode would time the fallback picture instead.
        if (!LoadImageIntoTexture(file.data(), file.size(), *texture, kImageLoadUncompressed, false))
        {
            state.SkipWithError("the image did not decode");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_PNGDecode_LoadImage)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PNGDecode_Direct(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> file = EnginePNG(CodecPicture(channels), channels);
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 4);
    std::vector<png_bytep> rows(kCodecSide);
    const auto decode = [&] {
        // Each decode needs a fresh cursor at position 0 and a new read struct, since both are
        // used up by one file. The destination and row table are reused, so their allocation stays
        // outside the timing.
        DirectPNGSource source = {file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        const int ok = DirectPNGDecodeRows(png, info, &source, destination.data(), rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        return ok;
    };
    // The order matters: decode() fills destination, which SameOutput then compares with the
    // engine's pixels.
    if (!decode() || !SameOutput(state, EnginePNGPixels(file), destination))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(decode());
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_PNGDecode_Direct)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> CodecJPEGFile()
{
    const std::vector<uint8_t> pixels = CodecPicture(3);
    dynamic_array<uint8_t> out;
    EncodeImageToJPG(ImageReference(kCodecSide, kCodecSide, kCodecSide * 3, kTexFormatRGB24, const_cast<uint8_t*>(pixels.data())), out, 75);
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

void BM_JPEGEncode_Engine(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = CodecPicture(3);
    const ImageReference image(kCodecSide, kCodecSide, kCodecSide * 3, kTexFormatRGB24, const_cast<uint8_t*>(pixels.data()));
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out;
        benchmark::DoNotOptimize(EncodeImageToJPG(image, out, 75));
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_JPEGEncode_Engine)->Unit(benchmark::kMillisecond);

void BM_JPEGEncode_Direct(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = CodecPicture(3);
    {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        const size_t written = DirectJPEGEncode(pixels.data(), &buffer, &size);
        // Copies the bytes before the buffer is freed. After a failed encode, written is 0 and the
        // copy is empty, which cannot pass SameOutput.
        const std::vector<uint8_t> check(buffer, buffer + written);
        free(buffer);
        if (!SameOutput(state, CodecJPEGFile(), check))
            return;
    }
    for (auto _ : state)
    {
        // Has to start as null in each iteration: given a non-null buffer, jpeg_mem_dest would
        // write into it instead of allocating, and the previous one has already been freed.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        benchmark::DoNotOptimize(DirectJPEGEncode(pixels.data(), &buffer, &size));
        free(buffer);
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_JPEGEncode_Direct)->Unit(benchmark::kMillisecond);

void BM_JPEGDecode_Engine(benchmark::State& state)
{
    const std::vector<uint8_t> file = CodecJPEGFile();
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 3);
    for (auto _ : state)
    {
        JPEGImageDecoder decoder;
        decoder.SetSource(file.data(), file.size());
        benchmark::DoNotOptimize(decoder.Decode(destination.data(), kCodecSide * 3, true, kTexFormatRGB24));
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_JPEGDecode_Engine)->Unit(benchmark::kMillisecond);

void BM_JPEGDecode_LoadImage(benchmark::State& state)
{
    const std::vector<uint8_t> file = CodecJPEGFile();
    TextureWorld world;
    // RGB24 matches the three bytes a pixel of the decoded JPEG, whereas the PNG benchmarks use an
    // ARGB32 texture.
    Texture2D* texture = world.MakeTexture(kTexFormatRGB24, 0);
    for (auto _ : state)
    {
        if (!LoadImageIntoTexture(file.data(), file.size(), *texture, kImageLoadUncompressed, false))
        {
            state.SkipWithError("the image did not decode");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_JPEGDecode_LoadImage)->Unit(benchmark::kMillisecond);

void BM_JPEGDecode_Direct(benchmark::State& state)
{
    const std::vector<uint8_t> file = CodecJPEGFile();
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 3);
    // Decodes first, then compares. Equal pixels are needed for the timing to mean anything,
    // because decoder settings such as the inverse transform or chroma upsampling can change both
    // speed and output.
    if (!DirectJPEGDecode(file, destination.data()) || !SameOutput(state, EngineJPEGPixels(file), destination))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(DirectJPEGDecode(file, destination.data()));
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_JPEGDecode_Direct)->Unit(benchmark::kMillisecond);

// Engine and direct call alternating in one loop, which one goes first
// swapping every iteration: load that comes and goes on a shared machine
// hits both alike, so "ratio" (engine time over direct time) holds even when
// the separate benchmarks above drift apart. The reported time is the
// engine's; "direct_ms" is the reference's mean.
template<class Engine, class Direct>
void RunPaired(benchmark::State& state, Engine engine, Direct direct)
{
    using Clock = std::chrono::steady_clock;
    // Sums over all iterations. For example, engine times of 6 ms and 6 ms against direct times of
    // 5 ms and 5 ms give a ratio of 12 / 10 = 1.2 and a direct_ms of 5.
    double engineSeconds = 0.0, directSeconds = 0.0;
    bool engineFirst = true;
    for (auto _ : state)
    {
        const Clock::time_point t0 = Clock::now();
        const bool ok = engineFirst ? engine() : direct();
        const Clock::time_point t1 = Clock::now();
        const bool ok2 = engineFirst ? direct() : engine();
        const Clock::time_point t2 = Clock::now();
        // Both results are tested together, so it does not matter which call went first. The times
        // of a failed pair are not added to the sums.
        if (!ok || !ok2)
        {
            state.SkipWithError("a call failed");
            break;
        }
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        // Maps the two time slots back to the calls: when direct went first, the engine's time is
        // the second slot.
        const double engineTime = engineFirst ? first : second;
        engineSeconds += engineTime;
        directSeconds += engineFirst ? second : first;
        // Takes effect because the paired benchmarks are registered with UseManualTime; without
        // that, the reported time would cover both calls.
        state.SetIterationTime(engineTime);
        engineFirst = !engineFirst;
    }
    // Guards the divisions below when no pair was completed.
    if (state.iterations() == 0 || directSeconds <= 0.0)
        return;
    state.counters["direct_ms"] = directSeconds * 1e3 / double(state.iterations());
    state.counters["ratio"] = engineSeconds / directSeconds;
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}

void BM_Paired_PNGEncode(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> pixels = CodecPicture(channels);
    const ImageReference image(kCodecSide, kCodecSide, kCodecSide * channels, channels == 4 ? kTexFormatRGBA32 : kTexFormatRGB24,
                               const_cast<uint8_t*>(pixels.data()));
    RunPaired(
        state,
        [&] {
            // The output lives inside the lambda, so its allocation and release fall within the
            // measured span, as they do for the direct call. Output equality is not checked in the
            // paired runs; that is done in the separate direct benchmarks.
            dynamic_array<uint8_t> out;
            return EncodeImageToPNG(image, out);
        },
        [&] {
            std::vector<uint8_t> out;
            return DirectPNGEncode(pixels.data(), channels, out) > 0;
        });
}
BENCHMARK(BM_Paired_PNGEncode)->Arg(4)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Paired_PNGDecode(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const std::vector<uint8_t> file = EnginePNG(CodecPicture(channels), channels);
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 4);
    std::vector<png_bytep> rows(kCodecSide);
    TextureWorld world;
    Texture2D* texture = world.MakeTexture(kTexFormatARGB32, 0);
    // The engine side is the whole LoadImageIntoTexture call, so the ratio includes its texture
    // handling on top of the decoding that the direct side does.
    RunPaired(
        state, [&] { return LoadImageIntoTexture(file.data(), file.size(), *texture, kImageLoadUncompressed, false); },
        [&] {
            DirectPNGSource source = {file.data(), file.size(), 0};
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            const int ok = DirectPNGDecodeRows(png, info, &source, destination.data(), rows.data());
            png_destroy_read_struct(&png, &info, nullptr);
            return ok != 0;
        });
}
BENCHMARK(BM_Paired_PNGDecode)->Arg(4)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Paired_JPEGEncode(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = CodecPicture(3);
    const ImageReference image(kCodecSide, kCodecSide, kCodecSide * 3, kTexFormatRGB24, const_cast<uint8_t*>(pixels.data()));
    RunPaired(
        state,
        [&] {
            dynamic_array<uint8_t> out;
            return EncodeImageToJPG(image, out, 75);
        },
        [&] {
            unsigned char* buffer = nullptr;
            unsigned long size = 0;
            const size_t written = DirectJPEGEncode(pixels.data(), &buffer, &size);
            // Freed inside the timed call, to match the engine's output array, which goes out of
            // scope in its own lambda.
            free(buffer);
            return written > 0;
        });
}
BENCHMARK(BM_Paired_JPEGEncode)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Paired_JPEGDecode(benchmark::State& state)
{
    const std::vector<uint8_t> file = CodecJPEGFile();
    std::vector<uint8_t> destination(size_t(kCodecSide) * kCodecSide * 3);
    TextureWorld world;
    Texture2D* texture = world.MakeTexture(kTexFormatRGB24, 0);
    RunPaired(
        state, [&] { return LoadImageIntoTexture(file.data(), file.size(), *texture, kImageLoadUncompressed, false); },
        [&] { return DirectJPEGDecode(file, destination.data()) != 0; });
}
BENCHMARK(BM_Paired_JPEGDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

// Apply rebuilds the mip chain and uploads; the recording device only logs.
void BM_Texture2DApply_RGBA32Mips(benchmark::State& state)
{
    TextureWorld world;
    Texture2D* texture = world.MakeTexture(kTexFormatRGBA32, kTextureCreateMipChain);
    const std::vector<uint8_t> pixels = CodecPicture(4);
    // Fills the top level only: 1024 * 1024 * 4 = 4194304 bytes. The smaller levels come from
    // Apply.
    std::memcpy(texture->GetWritableImageData(), pixels.data(), pixels.size());
    for (auto _ : state)
    {
        texture->Apply(true, false);
        // The recording device's log would otherwise grow with the number of iterations. Clearing
        // it is kept out of the measured time.
        state.PauseTiming();
        world.Device().ClearLog();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCodecSide * kCodecSide);
}
BENCHMARK(BM_Texture2DApply_RGBA32Mips)->Unit(benchmark::kMillisecond);
} // namespace
