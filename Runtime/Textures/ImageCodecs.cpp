/*
 * Turns images into PNG or JPEG bytes and decodes such bytes into rows the caller supplies,
 * driving libpng and libjpeg through callbacks that work on memory instead of files. An encoder
 * brings the image into a working format, then runs one library step that appends to the output
 * array. A decoder works in two calls: SetSource builds a State record and reads the header, and
 * Decode uses that record up, so each Decode needs a SetSource of its own. The source bytes are
 * borrowed, not copied, and must stay valid until Decode returns.
 */
#include "Runtime/Textures/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"

// Every function below that calls setjmp is a plain C-style frame: it holds
// no C++ object with a destructor, and everything it allocates is reachable
// from the state record, so a longjmp out of the library leaks nothing.

namespace
{
// The allocation, both buffer resets and the final byte count all use this value, so they stay in
// step when it changes.
constexpr size_t kJPEGDestinationBufferSize = 65535;
constexpr size_t kJPEGSourceBufferSize = 65536;
// libjpeg's own working memory (progressive coefficient buffers above all).
constexpr long kJPEGMaxWorkingMemory = 512L * 1024 * 1024;
// A progressive file may hold endless scans; a real one has a few dozen.
constexpr int kJPEGMaxScans = 1000;

// Grows the capacity by at least half, so many small library writes don't each reallocate. With
// capacity 4096, size 4000 and 200 new bytes, needed is 4200 and grown is 6144, so 6144 is
// reserved; a write larger than that growth gets exactly what it needs. The bytes must not lie
// inside output, since growing can move its storage.
void AppendBytes(dynamic_array<uint8_t>& output, const uint8_t* bytes, size_t count)
{
    const size_t needed = output.size() + count;
    if (needed > output.capacity())
    {
        size_t grown = output.capacity() + output.capacity() / 2;
        output.reserve(needed > grown ? needed : grown);
    }
    const size_t at = output.size();
    output.resize_uninitialized(needed);
    // The copy waits for proof that the array reached the new size, and a zero count never touches
    // the source pointer.
    if (output.size() == needed && count > 0)
        std::memcpy(output.data() + at, bytes, count);
}

// ---- PNG encoding

struct PNGWriteState
{
    // Borrowed from the caller of EncodeImageToPNG, which also creates and destroys the two libpng
    // structures below.
    dynamic_array<uint8_t>* output;
    png_structp png;
    png_infop info;
};

void PNGWriteCallback(png_structp png, png_bytep data, png_size_t length)
{
    PNGWriteState* state = static_cast<PNGWriteState*>(png_get_io_ptr(png));
    AppendBytes(*state->output, data, length);
}

// Passed although it does nothing: given a null flush function, libpng falls back to one that
// treats the io pointer as a FILE.
void PNGFlushCallback(png_structp) {}

// Expects a positive width and height and 8-bit pixels whose channels match colorType;
// EncodeImageToPNG checks the first and picks the second. It reports nothing back, because the
// caller destroys the libpng structures in the same way after success and after an error.
void PNGWriteImage(PNGWriteState* state, const uint8_t* pixels, int width, int height, int rowBytes, int colorType)
{
    // libpng's error handling jumps back here. The jump target has to belong to a running
    // function, so each step that calls libpng sets its own.
    if (setjmp(png_jmpbuf(state->png)))
        return;
    png_set_write_fn(state->png, state, &PNGWriteCallback, &PNGFlushCallback);
    png_set_compression_level(state->png, 1);
    png_set_IHDR(state->png, state->info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state->png, state->info);
    // Counts down because the image keeps its bottom row first. With height 4, rows 3, 2, 1, 0 are
    // written in that order.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(state->png, const_cast<png_bytep>(pixels + ptrdiff_t(y) * rowBytes));
    png_write_end(state->png, state->info);
}

// ---- JPEG encoding

struct JPEGWriteState
{
    // Its client_data points back to this record, which is how the callbacks find the output
    // array, the buffer and the jump target.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_destination_mgr destination;
    dynamic_array<uint8_t>* output;
    // Staging area of kJPEGDestinationBufferSize bytes between libjpeg and output;
    // EncodeImageToJPG allocates and frees it.
    uint8_t* buffer;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It must not return, as libjpeg
// doesn't expect to continue after an error, so it jumps to the setjmp in JPEGWriteImage.
void JPEGEncodeErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    JPEGWriteState* state = static_cast<JPEGWriteState*>(cinfo->client_data);
    longjmp(state->jump, 1);
}

void JPEGInitDestination(j_compress_ptr cinfo)
{
    JPEGWriteState* state = static_cast<JPEGWriteState*>(cinfo->client_data);
    state->destination.next_output_byte = state->buffer;
    state->destination.free_in_buffer = kJPEGDestinationBufferSize;
}

// libjpeg calls this when the buffer is full. The whole buffer is taken without looking at
// free_in_buffer, because libjpeg does not keep that field current at this point. Returning TRUE
// tells it to go on; FALSE would suspend the compression.
boolean JPEGEmptyOutputBuffer(j_compress_ptr cinfo)
{
    JPEGWriteState* state = static_cast<JPEGWriteState*>(cinfo->client_data);
    AppendBytes(*state->output, state->buffer, kJPEGDestinationBufferSize);
    state->destination.next_output_byte = state->buffer;
    state->destination.free_in_buffer = kJPEGDestinationBufferSize;
    return TRUE;
}

// Called from jpeg_finish_compress to save the last, partly filled buffer. Here free_in_buffer is
// current: with 65035 bytes still free, 65535 - 65035 = 500 bytes are appended.
void JPEGTermDestination(j_compress_ptr cinfo)
{
    JPEGWriteState* state = static_cast<JPEGWriteState*>(cinfo->client_data);
    AppendBytes(*state->output, state->buffer, kJPEGDestinationBufferSize - state->destination.free_in_buffer);
}

void JPEGWriteImage(JPEGWriteState* state, const uint8_t* pixels, int width, int height, int rowBytes, int quality)
{
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    state->cinfo.err = jpeg_std_error(&state->error);
    state->error.error_exit = &JPEGEncodeErrorExit;
    if (setjmp(state->jump))
    {
        jpeg_destroy_compress(&state->cinfo);
        return;
    }
    jpeg_create_compress(&state->cinfo);
    state->cinfo.client_data = state;
    state->destination.init_destination = &JPEGInitDestination;
    state->destination.empty_output_buffer = &JPEGEmptyOutputBuffer;
    state->destination.term_destination = &JPEGTermDestination;
    state->cinfo.dest = &state->destination;
    state->cinfo.image_width = JDIMENSION(width);
    state->cinfo.image_height = JDIMENSION(height);
    state->cinfo.input_components = 3;
    state->cinfo.in_color_space = JCS_RGB;
    // Takes its defaults from in_color_space, so that is set first. It also loads default
    // quantization tables, so the quality has to follow it.
    jpeg_set_defaults(&state->cinfo);
    // libjpeg clamps quality to 1 to 100, so 0 acts as 1 and 150 as 100. FALSE lets table entries
    // exceed the baseline limit of 255 at very low qualities.
    jpeg_set_quality(&state->cinfo, quality, FALSE);
    jpeg_start_compress(&state->cinfo, TRUE);
    for (int y = height - 1; y >= 0; --y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + ptrdiff_t(y) * rowBytes);
        jpeg_write_scanlines(&state->cinfo, &row, 1);
    }
    // Flushes the remaining data through JPEGTermDestination, so it must come before the destroy
    // call.
    jpeg_finish_compress(&state->cinfo);
    jpeg_destroy_compress(&state->cinfo);
}

// The image itself when it is already in the working format, else a copy.
const ImageReference& ToWorkingFormat(const ImageReference& image, TextureFormat format, Image& temporary)
{
    if (image.GetFormat() == format)
        return image;
    temporary.ReformatImage(image.GetWidth(), image.GetHeight(), format, true);
    temporary.BlitImage(image, 0);
    return temporary;
}
} // namespace

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    const TextureFormat format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    // Has a destructor, so it lives here and not in PNGWriteImage: the error jump ends inside that
    // function and never crosses this frame.
    Image temporary;
    const ImageReference& source = ToWorkingFormat(image, format, temporary);
    if (!source.HasPixels() || source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return false;
    output.reserve(output.size() + 4096);

    PNGWriteState state = {&output, nullptr, nullptr};
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (state.png == nullptr)
        return false;
    // A null info structure skips the writing but still reaches the destroy call below, which
    // frees the write structure.
    state.info = png_create_info_struct(state.png);
    if (state.info != nullptr)
        PNGWriteImage(&state, source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                      format == kTexFormatRGBA32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_destroy_write_struct(&state.png, &state.info);
    return !output.empty();
}

bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality)
{
    Image temporary;
    const ImageReference& source = ToWorkingFormat(image, kTexFormatRGB24, temporary);
    if (!source.HasPixels() || source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return false;

    JPEGWriteState* state = static_cast<JPEGWriteState*>(VELKA_MALLOC(kMemMallocFree, sizeof(JPEGWriteState)));
    // Clears the manager structures and pointers inside the record before JPEGWriteImage fills in
    // the ones it needs.
    std::memset(static_cast<void*>(state), 0, sizeof(JPEGWriteState));
    state->output = &output;
    state->buffer = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemMallocFree, kJPEGDestinationBufferSize, 16));
    JPEGWriteImage(state, source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality);
    VELKA_FREE(kMemMallocFree, state->buffer);
    VELKA_FREE(kMemMallocFree, state);
    return !output.empty();
}

// The product is formed only after both sides are known to be in range. 16384 x 4096 is exactly
// 67108864 pixels and passes; 16384 x 4097 does not.
bool ImageDecoder::HeaderFits() const
{
    return m_Width > 0 && m_Height > 0 && m_Width <= kMaxDecodedImageSide && m_Height <= kMaxDecodedImageSide &&
           int64_t(m_Width) * m_Height <= kMaxDecodedImagePixels;
}

// ---- PNG decoding

struct PNGImageDecoder::State
{
    png_structp png;
    png_infop info;
    // Row pointer table made by PNGDecodeRows. It is kept here so that Release can free it after
    // an error jump too.
    png_bytep* rows;
    const uint8_t* source;
    size_t size;
    // Bytes of source already handed to libpng; it never exceeds size, which keeps the subtraction
    // in the read callback from wrapping.
    size_t position;
    png_uint_32 width;
    png_uint_32 height;
};

namespace
{
// Delivers exactly length bytes or raises an error, so a PNG that stops early fails. png_error
// does not return; it jumps to the setjmp of the step now running.
void PNGReadCallback(png_structp png, png_bytep out, png_size_t length)
{
    PNGImageDecoder::State* state = static_cast<PNGImageDecoder::State*>(png_get_io_ptr(png));
    if (state->size - state->position < length)
    {
        png_error(png, "Read Error");
        return;
    }
    std::memcpy(out, state->source + state->position, length);
    state->position += length;
}

// Keeps libpng from printing warnings to stderr, which it does when no warning function is given.
void PNGWarningCallback(png_structp, png_const_charp) {}

int PNGReadHeader(PNGImageDecoder::State* state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return 0;
    png_set_read_fn(state->png, state, &PNGReadCallback);
    // Has to come before png_read_info, which checks the sides while it reads the header. The
    // limit on total pixels is left to HeaderFits.
    png_set_user_limits(state->png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_read_info(state->png, state->info);
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(state->png, state->info, &state->width, &state->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    return 1;
}

// Sets up libpng transforms so that any file comes out as four 8-bit channels in the requested
// order, then reads all rows. Returns 0 on a library error, a format outside the three below or a
// row that is too short. By then destination may be partly written.
int PNGDecodeRows(PNGImageDecoder::State* state, uint8_t* destination, int rowBytes, int flip, int format, int strictCRC)
{
    if (setjmp(png_jmpbuf(state->png)))
        return 0;
    png_structp png = state->png;
    png_infop info = state->info;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // A tRNS chunk counts as alpha because png_set_expand below turns it into a full alpha
    // channel. Only a file with neither gets the constant 0xFF.
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (format == kTexFormatRGBA32)
    {
        if (!hasAlpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (format == kTexFormatARGB32)
    {
        // Opaque files get their filler byte in front of the colour at once; the swap below moves
        // the alpha that a file brings itself.
        if (!hasAlpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    else if (format == kTexFormatBGRA32)
    {
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    else
        return 0;

    png_set_strip_16(png);
    png_set_packing(png);
    // Chunks with a bad checksum are then used without a warning. The header was read in
    // SetSource, so this covers only what is read from here on.
    if (!strictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // Turns palette indices into RGB, grey below 8 bits into 8 bits and tRNS into alpha. Without
    // it the row size check below would reject such files.
    if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Gives 7 for an interlaced file and 1 otherwise. It has to come before png_read_update_info,
    // which fixes the output layout from all the transforms requested so far.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every path above ends in four 8-bit channels; anything else would
    // write past the caller's rows.
    if (png_get_rowbytes(png, info) != size_t(state->width) * 4 || rowBytes < int(state->width) * 4)
        return 0;

    state->rows = static_cast<png_bytep*>(VELKA_MALLOC_NULL(kMemMallocFree, sizeof(png_bytep) * state->height));
    if (state->rows == nullptr)
        return 0;
    for (png_uint_32 i = 0; i < state->height; ++i)
    {
        // The table alone does the flipping. With height 4 and flip set, file row 0 goes to
        // destination row 3 and file row 3 to row 0.
        const png_uint_32 row = flip ? state->height - 1 - i : i;
        state->rows[i] = destination + ptrdiff_t(row) * rowBytes;
    }
    // Each pass is given the same rows, because a later pass fills in pixels among those already
    // there.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, state->rows, nullptr, state->height);
    // Reads the chunks after the pixels, so an error in the file's tail still makes the decode
    // return 0.
    png_read_end(png, nullptr);
    return 1;
}
} // namespace

PNGImageDecoder::PNGImageDecoder() : m_State(nullptr) {}

PNGImageDecoder::~PNGImageDecoder() { Release(); }

// Handles a State at any stage of construction, because SetSource zeroes it first and what was
// never made stays null. Calling it again does nothing.
void PNGImageDecoder::Release()
{
    if (m_State == nullptr)
        return;
    if (m_State->png != nullptr)
        png_destroy_read_struct(&m_State->png, m_State->info != nullptr ? &m_State->info : nullptr, nullptr);
    if (m_State->rows != nullptr)
        VELKA_FREE(kMemMallocFree, m_State->rows);
    VELKA_FREE(kMemMallocFree, m_State);
    m_State = nullptr;
}

// A failure is final: once the error flag is set, later calls are refused. Without an error, a new
// call drops the previous State and starts over.
bool PNGImageDecoder::SetSource(const uint8_t* data, size_t size)
{
    if (m_Error)
        return false;
    Release();
    m_Source = data;
    m_SourceSize = size;
    m_State = static_cast<State*>(VELKA_MALLOC(kMemMallocFree, sizeof(State)));
    std::memset(static_cast<void*>(m_State), 0, sizeof(State));
    m_State->source = data;
    // A null pointer counts as empty input, so the first read fails in the callback and nothing is
    // copied from it.
    m_State->size = data != nullptr ? size : 0;
    m_State->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &PNGWarningCallback);
    if (m_State->png != nullptr)
        m_State->info = png_create_info_struct(m_State->png);
    if (m_State->info == nullptr || !PNGReadHeader(m_State))
    {
        Release();
        Fail();
        return false;
    }
    m_Width = int(m_State->width);
    m_Height = int(m_State->height);
    if (!HeaderFits())
    {
        Release();
        Fail();
        return false;
    }
    return true;
}

// A null destination or a missing State returns false without setting the error flag. A failure
// while decoding sets it and zeroes the size. The State is released either way, so a second Decode
// without a new SetSource returns false.
bool PNGImageDecoder::Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_State == nullptr || destination == nullptr)
        return false;
    const int ok = PNGDecodeRows(m_State, destination, rowBytes, flipVertically ? 1 : 0, format, m_StrictCRC ? 1 : 0);
    Release();
    if (!ok)
    {
        Fail();
        return false;
    }
    return true;
}

// ---- JPEG decoding

struct JPEGImageDecoder::State
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    // Taken from libjpeg's permanent pool, so jpeg_destroy_decompress frees it and Release doesn't
    // have to.
    JOCTET* buffer;
    const uint8_t* data;
    size_t size;
    size_t position;
    // Tells Release whether there is a decompressor to destroy.
    int created;
};

namespace
{
void JPEGDecodeErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    JPEGImageDecoder::State* state = static_cast<JPEGImageDecoder::State*>(cinfo->client_data);
    longjmp(state->jump, 1);
}

// Nothing to do: JPEGReadHeader fills the buffer before libjpeg starts to read, and a reset here
// would lose those bytes.
void JPEGInitSource(j_decompress_ptr) {}

// Copies the next piece of the source into the buffer. For 70000 bytes the first call supplies
// 65536 and the second 4464 plus the two marker bytes, 4466 in all. Later calls supply the marker
// alone, so libjpeg never waits for input and a truncated file comes to an end.
boolean JPEGFillInputBuffer(j_decompress_ptr cinfo)
{
    JPEGImageDecoder::State* state = static_cast<JPEGImageDecoder::State*>(cinfo->client_data);
    size_t count = state->size - state->position;
    if (count > kJPEGSourceBufferSize)
        count = kJPEGSourceBufferSize;
    if (count > 0)
        std::memcpy(state->buffer, state->data + state->position, count);
    state->position += count;
    if (count < kJPEGSourceBufferSize)
    {
        // The buffer has two spare bytes past its size for the marker.
        state->buffer[count++] = 0xFF;
        state->buffer[count++] = JPEG_EOI;
    }
    state->source.next_input_byte = state->buffer;
    state->source.bytes_in_buffer = count;
    return TRUE;
}

// Refills until the skip ends inside the buffer. Each refill supplies at least the two marker
// bytes, so the loop ends even when the skip runs past the source. With 65536 bytes buffered,
// skipping 70000 leaves 4464 to skip after one refill.
void JPEGSkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    while (count > long(cinfo->src->bytes_in_buffer))
    {
        count -= long(cinfo->src->bytes_in_buffer);
        JPEGFillInputBuffer(cinfo);
    }
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= size_t(count);
}

void JPEGTermSource(j_decompress_ptr) {}

// libjpeg calls this repeatedly during long work, which lets a file with too many scans be
// abandoned midway. The cast holds because the monitor is installed only on a decompressor.
void JPEGProgress(j_common_ptr cinfo)
{
    j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kJPEGMaxScans)
        JPEGDecodeErrorExit(cinfo);
}

int JPEGReadHeader(JPEGImageDecoder::State* state)
{
    state->cinfo.err = jpeg_std_error(&state->error);
    state->error.error_exit = &JPEGDecodeErrorExit;
    if (setjmp(state->jump))
        return 0;
    jpeg_create_decompress(&state->cinfo);
    state->created = 1;
    state->cinfo.client_data = state;
    // Must follow jpeg_create_decompress, which sets up the memory manager.
    state->cinfo.mem->max_memory_to_use = kJPEGMaxWorkingMemory;
    state->progress.progress_monitor = &JPEGProgress;
    state->cinfo.progress = &state->progress;
    state->buffer = static_cast<JOCTET*>(
        (*state->cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&state->cinfo), JPOOL_PERMANENT, kJPEGSourceBufferSize + 2));
    state->source.init_source = &JPEGInitSource;
    state->source.fill_input_buffer = &JPEGFillInputBuffer;
    state->source.skip_input_data = &JPEGSkipInputData;
    state->source.resync_to_restart = &jpeg_resync_to_restart;
    state->source.term_source = &JPEGTermSource;
    state->cinfo.src = &state->source;
    JPEGFillInputBuffer(&state->cinfo);
    if (jpeg_read_header(&state->cinfo, TRUE) != JPEG_HEADER_OK || state->cinfo.image_height == 0)
        return 0;
    return 1;
}

// Reads rows straight into destination with libjpeg doing the colour conversion. The colour space
// has to be chosen before jpeg_start_decompress, which derives the output size and component count
// from it. A return of 0 may leave the decompressor unfinished; Release destroys it in that state.
int JPEGDecodeRows(JPEGImageDecoder::State* state, uint8_t* destination, int rowBytes, int flip, J_COLOR_SPACE space, int pixelBytes)
{
    if (setjmp(state->jump))
        return 0;
    state->cinfo.out_color_space = space;
    jpeg_start_decompress(&state->cinfo);
    const int height = int(state->cinfo.output_height);
    if (state->cinfo.output_components != pixelBytes || rowBytes < int(state->cinfo.output_width) * pixelBytes)
        return 0;
    while (state->cinfo.output_scanline < state->cinfo.output_height)
    {
        const int line = int(state->cinfo.output_scanline);
        JSAMPROW row = destination + ptrdiff_t(flip ? height - 1 - line : line) * rowBytes;
        if (jpeg_read_scanlines(&state->cinfo, &row, 1) != 1)
            return 0;
    }
    jpeg_finish_decompress(&state->cinfo);
    return 1;
}

// Where R, G, B and A go in a pixel of a decoder target; A at -1 for none.
struct JPEGChannelOrder
{
    int r, g, b, a;
};

// One CMYK row to the target's channels. With the Adobe marker the file holds
// inverted values (255 no ink), without it plain ones.
void ConvertCMYKRow(const JSAMPLE* cmyk, uint8_t* out, int width, int pixelBytes, const JPEGChannelOrder& order, bool inverted)
{
    for (int x = 0; x < width; ++x, cmyk += 4, out += pixelBytes)
    {
        // From here on the four values are light rather than ink, 255 meaning no ink, so colour
        // times black gives the RGB channel.
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        const int c = inverted ? cmyk[0] : 255 - cmyk[0];
        const int m = inverted ? cmyk[1] : 255 - cmyk[1];
        const int y = inverted ? cmyk[2] : 255 - cmyk[2];
        // Adding 127 rounds to the nearest value. For c = 255 and k = 128, (32640 + 127) / 255
        // gives 128; two full values give 65152 / 255 = 255, so the result fits a byte.
        out[order.r] = uint8_t((c * k + 127) / 255);
        out[order.g] = uint8_t((m * k + 127) / 255);
        out[order.b] = uint8_t((y * k + 127) / 255);
        if (order.a >= 0)
            out[order.a] = 255;
    }
}

// CMYK and YCCK files: libjpeg converts neither to RGB, so they are read as
// CMYK and converted here.
int JPEGDecodeCMYKRows(JPEGImageDecoder::State* state, uint8_t* destination, int rowBytes, int flip, const JPEGChannelOrder& order,
                       int pixelBytes)
{
    if (setjmp(state->jump))
        return 0;
    state->cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&state->cinfo);
    const int height = int(state->cinfo.output_height);
    const int width = int(state->cinfo.output_width);
    if (state->cinfo.output_components != 4 || rowBytes < width * pixelBytes)
        return 0;
    // From libjpeg's image pool: freed with the decompressor, also on an error.
    JSAMPARRAY row =
        (*state->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&state->cinfo), JPOOL_IMAGE, JDIMENSION(width) * 4, 1);
    const bool inverted = state->cinfo.saw_Adobe_marker != 0;
    while (state->cinfo.output_scanline < state->cinfo.output_height)
    {
        const int line = int(state->cinfo.output_scanline);
        if (jpeg_read_scanlines(&state->cinfo, row, 1) != 1)
            return 0;
        ConvertCMYKRow(row[0], destination + ptrdiff_t(flip ? height - 1 - line : line) * rowBytes, width, pixelBytes, order, inverted);
    }
    jpeg_finish_decompress(&state->cinfo);
    return 1;
}
} // namespace

JPEGImageDecoder::JPEGImageDecoder() : m_State(nullptr) {}

JPEGImageDecoder::~JPEGImageDecoder() { Release(); }

void JPEGImageDecoder::Release()
{
    if (m_State == nullptr)
        return;
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->cinfo);
    VELKA_FREE(kMemMallocFree, m_State);
    m_State = nullptr;
}

bool JPEGImageDecoder::SetSource(const uint8_t* data, size_t size)
{
    if (m_Error)
        return false;
    Release();
    m_Source = data;
    m_SourceSize = size;
    m_State = static_cast<State*>(VELKA_MALLOC(kMemMallocFree, sizeof(State)));
    std::memset(static_cast<void*>(m_State), 0, sizeof(State));
    m_State->data = data;
    m_State->size = data != nullptr ? size : 0;
    if (!JPEGReadHeader(m_State))
    {
        Release();
        Fail();
        return false;
    }
    m_Width = int(m_State->cinfo.image_width);
    m_Height = int(m_State->cinfo.image_height);
    if (!HeaderFits())
    {
        Release();
        Fail();
        return false;
    }
    return true;
}

// Both a libjpeg colour space and a channel order are chosen, though only one is used: the space
// for files libjpeg can convert, the order for CMYK and YCCK. ARGB32 has the order {1, 2, 3, 0},
// so red goes to byte 1 and alpha to byte 0.
bool JPEGImageDecoder::Decode(uint8_t* destination, int rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_State == nullptr || destination == nullptr)
        return false;
    J_COLOR_SPACE space;
    int pixelBytes = 4;
    JPEGChannelOrder order;
    switch (format)
    {
    case kTexFormatRGB24:
        space = JCS_RGB;
        pixelBytes = 3;
        order = {0, 1, 2, -1};
        break;
    case kTexFormatRGBA32:
        space = JCS_EXT_RGBA;
        order = {0, 1, 2, 3};
        break;
    case kTexFormatARGB32:
        space = JCS_EXT_ARGB;
        order = {1, 2, 3, 0};
        break;
    case kTexFormatBGR24:
        space = JCS_EXT_BGR;
        pixelBytes = 3;
        order = {2, 1, 0, -1};
        break;
    case kTexFormatBGRA32:
        space = JCS_EXT_BGRA;
        order = {2, 1, 0, 3};
        break;
    // An unsupported format ends this decoder for good, unlike a null destination, which leaves
    // the State usable.
    default:
        Release();
        Fail();
        return false;
    }
    const J_COLOR_SPACE stored = m_State->cinfo.jpeg_color_space;
    const int flip = flipVertically ? 1 : 0;
    const int ok = stored == JCS_CMYK || stored == JCS_YCCK ? JPEGDecodeCMYKRows(m_State, destination, rowBytes, flip, order, pixelBytes)
                                                            : JPEGDecodeRows(m_State, destination, rowBytes, flip, space, pixelBytes);
    Release();
    if (!ok)
    {
        Fail();
        return false;
    }
    return true;
}

// Returns a static buffer shared by all callers, which must neither write to it nor free it.
const uint8_t* GetFallbackImageRGB24()
{
    // Red runs per row (first column, count), row 0 first.
    struct Run
    {
        int first, count;
    };
    static const Run kRuns[kFallbackImageSize][2] = {
        {{3, 2}, {0, 0}}, {{3, 2}, {0, 0}}, {{0, 0}, {0, 0}}, {{3, 2}, {0, 0}},
        {{4, 2}, {0, 0}}, {{1, 2}, {5, 2}}, {{1, 2}, {5, 2}}, {{2, 4}, {0, 0}},
    };
    static uint8_t s_Pixels[kFallbackImageSize * kFallbackImageSize * 3];
    // Initializing a function static runs the fill once, even when several threads make the first
    // call together.
    static const bool s_Filled = [] {
        std::memset(s_Pixels, 0xFF, sizeof(s_Pixels));
        for (int y = 0; y < kFallbackImageSize; ++y)
            for (const Run& run : kRuns[y])
                for (int x = run.first; x < run.first + run.count; ++x)
                {
                    // Only green and blue are cleared, so red keeps its 255. Row 4, column 4
                    // starts at byte (4 * 8 + 4) * 3 = 108, so bytes 109 and 110 become 0. A run
                    // with count 0 draws nothing.
                    uint8_t* p = s_Pixels + (y * kFallbackImageSize + x) * 3;
                    p[1] = 0;
                    p[2] = 0;
                }
        return true;
    }();
    (void)s_Filled;
    return s_Pixels;
}

bool SaveImageToPNGFile(const ImageReference& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
