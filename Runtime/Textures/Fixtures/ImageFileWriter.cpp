/*
 * Encodes raw pixel rows into PNG or JPEG bytes in memory with libpng and libjpeg. Each public
 * function owns the vectors and the library handles and calls a helper that holds the setjmp
 * frame. A library error jumps back into that helper, which returns 0; the public function then
 * destroys the handles as it does after success and returns an empty vector.
 */
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A null flush callback would give libpng its default one, which treats the io pointer as a FILE*;
// here that pointer is a vector.
void NoFlush(png_structp) {}

// C-style frame: libpng leaves it through longjmp.
int WritePNGRows(png_structp png, png_infop info, const PNGFixture* f, std::vector<uint8_t>* out, png_bytep* rowPointers)
{
    // An error in one of the calls below resumes here with a nonzero value. The vectors belong to
    // the caller, so the jump skips no destructor in this frame.
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_set_write_fn(png, out, &AppendToVector, &NoFlush);
    png_set_IHDR(png, info, png_uint_32(f->width), png_uint_32(f->height), f->bitDepth, f->colorType,
                 f->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f->palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f->palette.data()), int(f->palette.size() / 3));
    if (!f->transparency.empty())
        png_set_tRNS(png, info, f->transparency.data(), int(f->transparency.size()), nullptr);
    if (f->gamma > 0.0)
        png_set_gAMA(png, info, f->gamma);
    png_write_info(png, info);
    // libpng runs the Adam7 passes itself here, so the row pointers are the same full rows with
    // and without interlacing.
    png_write_image(png, rowPointers);
    png_write_end(png, info);
    return 1;
}

struct JPEGFixtureState
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    jmp_buf jump;
    unsigned char* buffer;
    unsigned long size;
};

void JPEGFixtureError(j_common_ptr cinfo) { longjmp(static_cast<JPEGFixtureState*>(cinfo->client_data)->jump, 1); }

// space is JCS_GRAYSCALE, JCS_RGB, JCS_CMYK or JCS_YCCK (CMYK rows stored as
// YCCK); adobe is the write_Adobe_marker flag for the last two.
int WriteJPEGRows(JPEGFixtureState* s, int width, int height, int components, const uint8_t* rows, int quality, int progressive,
                  J_COLOR_SPACE space, int adobe)
{
    s->cinfo.err = jpeg_std_error(&s->error);
    // jpeg_std_error fills in the whole manager, with an error_exit that ends the process, so the
    // hook is replaced after it.
    s->error.error_exit = &JPEGFixtureError;
    if (setjmp(s->jump))
        return 0;
    jpeg_create_compress(&s->cinfo);
    s->cinfo.client_data = s;
    jpeg_mem_dest(&s->cinfo, &s->buffer, &s->size);
    s->cinfo.image_width = JDIMENSION(width);
    s->cinfo.image_height = JDIMENSION(height);
    s->cinfo.input_components = components;
    // libjpeg takes CMYK input for both four-component spaces. jpeg_set_defaults picks the stored
    // space from this value, which is why it comes first and YCCK is asked for afterwards.
    s->cinfo.in_color_space = space == JCS_YCCK ? JCS_CMYK : space;
    jpeg_set_defaults(&s->cinfo);
    if (space == JCS_YCCK)
        jpeg_set_colorspace(&s->cinfo, JCS_YCCK);
    // Both calls above set the marker flag themselves, so the override has to follow them.
    if (space == JCS_CMYK || space == JCS_YCCK)
        s->cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&s->cinfo);
    jpeg_start_compress(&s->cinfo, TRUE);
    for (int y = 0; y < height; ++y)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rows + size_t(y) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return 1;
}
} // namespace

std::vector<uint8_t> WritePNGFixture(const PNGFixture& fixture)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return out;
    png_infop info = png_create_info_struct(png);
    // 48 bytes in 4 rows give 12 bytes a row. A height of 0 or less gives no row pointers and a
    // size that png_set_IHDR refuses.
    const size_t rowBytes = fixture.height > 0 ? fixture.rows.size() / size_t(fixture.height) : 0;
    std::vector<png_bytep> rowPointers(size_t(fixture.height > 0 ? fixture.height : 0));
    for (size_t y = 0; y < rowPointers.size(); ++y)
        rowPointers[y] = const_cast<png_bytep>(fixture.rows.data() + y * rowBytes);
    // A late error leaves part of a file in out, so it is dropped.
    if (info == nullptr || !WritePNGRows(png, info, &fixture, &out, rowPointers.data()))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> WriteJPEGFixture(int width, int height, int components, const std::vector<uint8_t>& rows, int quality,
                                      bool progressive)
{
    JPEGFixtureState state;
    // The zeroed buffer pointer makes jpeg_mem_dest allocate its own memory, which comes from
    // malloc and is released with std::free.
    std::memset(static_cast<void*>(&state), 0, sizeof(state));
    std::vector<uint8_t> out;
    if (WriteJPEGRows(&state, width, height, components, rows.data(), quality, progressive ? 1 : 0,
                      components == 1 ? JCS_GRAYSCALE : JCS_RGB, 0))
        out.assign(state.buffer, state.buffer + state.size);
    jpeg_destroy_compress(&state.cinfo);
    std::free(state.buffer);
    return out;
}

std::vector<uint8_t> WriteCMYKJPEGFixture(int width, int height, const std::vector<uint8_t>& rows, int quality, bool ycck, bool adobeMarker)
{
    JPEGFixtureState state;
    std::memset(static_cast<void*>(&state), 0, sizeof(state));
    std::vector<uint8_t> out;
    if (WriteJPEGRows(&state, width, height, 4, rows.data(), quality, 0, ycck ? JCS_YCCK : JCS_CMYK, adobeMarker ? 1 : 0))
        out.assign(state.buffer, state.buffer + state.size);
    jpeg_destroy_compress(&state.cinfo);
    std::free(state.buffer);
    return out;
}
