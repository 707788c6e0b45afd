/* Encoding: the output format chosen by the path's extension, stb_image_write's
 * encoders with the library's PNG deflate, and the ICC profile written into
 * PNG and JPEG output. */
#include "common.h"

#include "encode.h"

#include "metadata.h"
#include "output_file.h"
#include "stb.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef IMGRESIZE_PNG_ZLIB
#  include <zlib.h>
#  ifndef IMGRESIZE_PNG_ZLIB_LEVEL
#    define IMGRESIZE_PNG_ZLIB_LEVEL 1
#  endif
/* The deflate step of the PNG encoder. stb_image_write passes its own
 * compression setting (8, tuned to its encoder); zlib runs at the level
 * measured to beat stb's deflate on both size and time for photographs.
 * Returns a malloc'd zlib stream that the encoder releases with free(), or
 * NULL, which the encoder reports as a failed encoding. */
unsigned char *png_zlib_compress(unsigned char *data, int data_len, int *out_len, int quality)
{
    (void)quality;
    if (data_len < 0)
        return NULL;
    uLongf capacity = compressBound((uLong)data_len);
    if (capacity > (uLongf)INT_MAX)
        return NULL;
    unsigned char *out = (unsigned char *)malloc((size_t)capacity);
    if (out == NULL)
        return NULL;
    if (compress2(out, &capacity, data, (uLong)data_len, IMGRESIZE_PNG_ZLIB_LEVEL) != Z_OK) {
        free(out);
        return NULL;
    }
    *out_len = (int)capacity;
    return out;
}
#endif

enum output_format output_format_for(const char *path)
{
    const char *extension = strrchr(path, '.');
    if (extension == NULL || iequals(extension, ".png"))
        return OUTPUT_PNG;
    if (iequals(extension, ".jpg") || iequals(extension, ".jpeg"))
        return OUTPUT_JPEG;
    if (iequals(extension, ".bmp"))
        return OUTPUT_BMP;
    if (iequals(extension, ".tga"))
        return OUTPUT_TGA;
    return OUTPUT_PNG_FALLBACK;
}

int output_format_named(const char *name, enum output_format *format)
{
    static const struct {
        const char *name;
        enum output_format format;
    } names[] = {
        {"png", OUTPUT_PNG}, {"jpeg", OUTPUT_JPEG}, {"jpg", OUTPUT_JPEG},
        {"bmp", OUTPUT_BMP}, {"tga", OUTPUT_TGA},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (iequals(name, names[i].name)) {
            *format = names[i].format;
            return 1;
        }
    return 0;
}

const char *output_name(const struct image_output *output)
{
    return output->in_memory ? "<memory>" : output->path;
}

enum output_format output_format_of(const struct image_output *output, int named)
{
    if (named != FORMAT_BY_EXTENSION)
        return (enum output_format)named;
    return output->in_memory ? OUTPUT_PNG : output_format_for(output->path);
}

/* 1 when `profile` describes the pixels as the output stores them: an "RGB "
 * profile colour pixels (3 or 4 channels), a "GRAY" profile grey ones (1 or
 * 2 channels) that the format keeps grey. Anything else (a CMYK profile of a
 * JPEG that the decoder turned into RGB) is not written. */
static int icc_profile_fits(const unsigned char *profile, size_t size, int channels,
                            int stored_grey)
{
    if (profile == NULL || size < ICC_HEADER_SIZE)
        return 0;
    if (memcmp(profile + 16, "RGB ", 4) == 0)
        return channels >= 3;
    if (memcmp(profile + 16, "GRAY", 4) == 0)
        return channels <= 2 && stored_grey;
    return 0;
}

static void put_be32(unsigned char *bytes, unsigned long value)
{
    bytes[0] = (unsigned char)(value >> 24);
    bytes[1] = (unsigned char)(value >> 16);
    bytes[2] = (unsigned char)(value >> 8);
    bytes[3] = (unsigned char)value;
}

/* stb_image_write's PNG starts with the signature and the IHDR chunk (its
 * length, type, 13 bytes of data and CRC); the iCCP chunk goes right after,
 * before any image data. */
enum { PNG_IHDR_END = 8 + 4 + 4 + 13 + 4 };
static const char PNG_ICC_NAME[] = "ICC profile";

/* Encodes a PNG in memory, with an iCCP chunk holding `profile` when it fits
 * the pixels. Returns the file's bytes (release with STBIW_FREE) or NULL. */
static unsigned char *encode_png(const unsigned char *pixels, int width, int height, int channels,
                                 const unsigned char *profile, size_t profile_size, int *length)
{
    unsigned char *png =
        stbi_write_png_to_mem(pixels, width * channels, width, height, channels, length);
    if (png == NULL || !icc_profile_fits(profile, profile_size, channels, 1))
        return png;

    /* The profile is compressed by the same deflate as the image data. */
    int stream_length = 0;
    unsigned char *stream = stbi_zlib_compress((unsigned char *)profile, (int)profile_size,
                                               &stream_length, stbi_write_png_compression_level);
    const size_t data_length =
        sizeof PNG_ICC_NAME + 1 + (size_t)(stream != NULL ? stream_length : 0);
    const size_t chunk_length = 4 + 4 + data_length + 4;
    unsigned char *with_profile = NULL;
    if (stream != NULL && *length >= PNG_IHDR_END &&
        (size_t)*length + chunk_length <= (size_t)INT_MAX)
        with_profile = (unsigned char *)malloc((size_t)*length + chunk_length);
    if (with_profile != NULL) {
        unsigned char *chunk = with_profile + PNG_IHDR_END;
        memcpy(with_profile, png, PNG_IHDR_END);
        put_be32(chunk, (unsigned long)data_length);
        memcpy(chunk + 4, "iCCP", 4);
        memcpy(chunk + 8, PNG_ICC_NAME, sizeof PNG_ICC_NAME); /* with its NUL */
        chunk[8 + sizeof PNG_ICC_NAME] = 0;                   /* compression method: zlib */
        memcpy(chunk + 8 + sizeof PNG_ICC_NAME + 1, stream, (size_t)stream_length);
        put_be32(chunk + 8 + data_length, stb_png_crc32(chunk + 4, (int)(4 + data_length)));
        memcpy(chunk + chunk_length, png + PNG_IHDR_END, (size_t)*length - PNG_IHDR_END);
        *length += (int)chunk_length;
    }
    free(stream);
    free(png);
    return with_profile;
}

/* Profile bytes in one JPEG APP2 segment: the segment's length field counts
 * at most 65535 bytes, itself and the 14-byte tag header included. */
enum { JPEG_ICC_PART_MAX = 65535 - 2 - JPEG_ICC_HEADER_SIZE };

/* Passes stb_image_write's JPEG on to `write` and puts the profile's APP2
 * segments in after the SOI marker and the JFIF APP0 segment that the
 * encoder writes first. */
struct jpeg_icc_sink {
    stbi_write_func *write;
    void *context;
    const unsigned char *profile;
    size_t profile_size;
    long long passed;    /* bytes of the encoder's stream passed on so far */
    long long insert_at; /* where the segments go; -1 until the first bytes arrive */
    int inserted;
};

static void write_jpeg_icc_segments(const struct jpeg_icc_sink *sink)
{
    const size_t parts = (sink->profile_size + JPEG_ICC_PART_MAX - 1) / JPEG_ICC_PART_MAX;
    for (size_t part = 0; part < parts; ++part) {
        const size_t offset = part * JPEG_ICC_PART_MAX;
        const size_t length = sink->profile_size - offset < (size_t)JPEG_ICC_PART_MAX
                                  ? sink->profile_size - offset
                                  : (size_t)JPEG_ICC_PART_MAX;
        const size_t field = 2 + JPEG_ICC_HEADER_SIZE + length;
        unsigned char header[4 + JPEG_ICC_HEADER_SIZE];
        header[0] = 0xFF;
        header[1] = 0xE2;
        header[2] = (unsigned char)(field >> 8);
        header[3] = (unsigned char)field;
        memcpy(header + 4, JPEG_ICC_TAG, sizeof JPEG_ICC_TAG);
        header[4 + sizeof JPEG_ICC_TAG] = (unsigned char)(part + 1);
        header[4 + sizeof JPEG_ICC_TAG + 1] = (unsigned char)parts;
        sink->write(sink->context, header, (int)sizeof header);
        sink->write(sink->context, (void *)(sink->profile + offset), (int)length);
    }
}

static void jpeg_icc_sink_write(void *context, void *data, int size)
{
    struct jpeg_icc_sink *sink = (struct jpeg_icc_sink *)context;
    unsigned char *bytes = (unsigned char *)data;
    if (!sink->inserted) {
        if (sink->insert_at < 0)
            sink->insert_at = size >= 6 && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
                                      bytes[2] == 0xFF && bytes[3] == 0xE0
                                  ? 4 + (long long)read_be16(bytes + 4)
                                  : 2;
        if (sink->passed + size >= sink->insert_at) {
            const int head = (int)(sink->insert_at - sink->passed);
            if (head > 0)
                sink->write(sink->context, bytes, head);
            write_jpeg_icc_segments(sink);
            sink->inserted = 1;
            bytes += head;
            size -= head;
            sink->passed += head;
        }
    }
    if (size > 0)
        sink->write(sink->context, bytes, size);
    sink->passed += size;
}

/* Encodes a JPEG through `write`, with APP2 segments holding `profile` when
 * it fits the pixels (JPEG output is always stored in colour). Returns
 * stb_image_write's result. */
static int encode_jpeg(stbi_write_func *write, void *context, const unsigned char *pixels,
                       int width, int height, int channels, const unsigned char *profile,
                       size_t profile_size, int quality)
{
    if (!icc_profile_fits(profile, profile_size, channels, 0))
        return stbi_write_jpg_to_func(write, context, width, height, channels, pixels, quality);
    struct jpeg_icc_sink sink = {write, context, profile, profile_size, 0, -1, 0};
    return stbi_write_jpg_to_func(jpeg_icc_sink_write, &sink, width, height, channels, pixels,
                                  quality);
}

/* stb_image_write's own file writers ignore short writes and fclose errors,
 * so a full disk would leave a truncated file behind a success. The library
 * therefore opens the file itself and hands the encoders this sink, which
 * remembers any write that did not go through. */
struct file_sink {
    FILE *file;
    int failed;
};

static void file_sink_write(void *context, void *data, int size)
{
    struct file_sink *sink = (struct file_sink *)context;
    if (sink->failed || size <= 0)
        return;
    if (fwrite(data, 1, (size_t)size, sink->file) != (size_t)size)
        sink->failed = 1;
}

/* Writes `pixels` to `path` in `format`; 1 only when every byte reached the
 * file and the file closed cleanly. */
/* Gathers an encoder's output in a growing buffer of its own. */
struct memory_sink {
    unsigned char *data;
    size_t size, capacity;
    int failed;
};

static void memory_sink_write(void *context, void *data, int size)
{
    struct memory_sink *sink = (struct memory_sink *)context;
    if (sink->failed || size <= 0)
        return;
    if ((size_t)size > sink->capacity - sink->size) {
        size_t capacity = sink->capacity != 0 ? sink->capacity : 65536;
        while ((size_t)size > capacity - sink->size) {
            if (capacity > SIZE_MAX / 2) {
                sink->failed = 1;
                return;
            }
            capacity *= 2;
        }
        unsigned char *grown = (unsigned char *)realloc(sink->data, capacity);
        if (grown == NULL) {
            sink->failed = 1;
            return;
        }
        sink->data = grown;
        sink->capacity = capacity;
    }
    memcpy(sink->data + sink->size, data, (size_t)size);
    sink->size += (size_t)size;
}

/* Encodes JPEG, BMP or TGA through `write`; returns the encoder's result. */
static int encode_to_sink(stbi_write_func *write, void *context, enum output_format format,
                          int width, int height, int channels, const unsigned char *pixels,
                          const unsigned char *icc_profile, size_t icc_profile_size, int quality)
{
    switch (format) {
    case OUTPUT_JPEG:
        return encode_jpeg(write, context, pixels, width, height, channels, icc_profile,
                           icc_profile_size, quality);
    case OUTPUT_BMP:
        return stbi_write_bmp_to_func(write, context, width, height, channels, pixels);
    default:
        return stbi_write_tga_to_func(write, context, width, height, channels, pixels);
    }
}

/* Encodes into a new buffer: the bytes encode_to_file writes. */
static int encode_to_memory(const struct image_output *output, enum output_format format,
                            int width, int height, int channels, const unsigned char *pixels,
                            const unsigned char *icc_profile, size_t icc_profile_size,
                            int quality)
{
    if (format == OUTPUT_PNG || format == OUTPUT_PNG_FALLBACK) {
        int length = 0;
        unsigned char *png =
            encode_png(pixels, width, height, channels, icc_profile, icc_profile_size, &length);
        if (png == NULL)
            return 0;
        *output->data = png;
        *output->size = (size_t)length;
        return 1;
    }
    struct memory_sink sink = {NULL, 0, 0, 0};
    const int encoded = encode_to_sink(memory_sink_write, &sink, format, width, height, channels,
                                       pixels, icc_profile, icc_profile_size, quality);
    if (!encoded || sink.failed) {
        free(sink.data);
        return 0;
    }
    *output->data = sink.data;
    *output->size = sink.size;
    return 1;
}

static int encode_to_file(const struct image_output *target, enum output_format format,
                          int width, int height, int channels, const unsigned char *pixels,
                          const unsigned char *icc_profile, size_t icc_profile_size, int quality)
{
    const char *path = target->path;
    if (format == OUTPUT_PNG || format == OUTPUT_PNG_FALLBACK) {
        /* The PNG encoder works in memory; the file is created only once
         * the encoding has succeeded. */
        int length = 0;
        unsigned char *png =
            encode_png(pixels, width, height, channels, icc_profile, icc_profile_size, &length);
        if (png == NULL)
            return 0;
        int ok = 0;
        struct output_file output;
        if (open_output(path, target->encoding, &output)) {
            ok = fwrite(png, 1, (size_t)length, output.file) == (size_t)length;
            ok = close_output(&output, ok);
        }
        free(png);
        return ok;
    }

    /* JPEG, BMP and TGA: the output is opened before encoding. */
    struct output_file output;
    if (!open_output(path, target->encoding, &output))
        return 0;
    struct file_sink sink = {output.file, 0};
    const int encoded = encode_to_sink(file_sink_write, &sink, format, width, height, channels,
                                       pixels, icc_profile, icc_profile_size, quality);
    return close_output(&output, encoded != 0 && !sink.failed);
}

int write_image(const struct image_output *output, enum output_format format, int width,
                int height, int channels, const unsigned char *pixels,
                const unsigned char *icc_profile, size_t icc_profile_size, int quality,
                struct error_text *error)
{
    const int written =
        output->in_memory
            ? encode_to_memory(output, format, width, height, channels, pixels, icc_profile,
                               icc_profile_size, quality)
            : encode_to_file(output, format, width, height, channels, pixels, icc_profile,
                             icc_profile_size, quality);
    if (written)
        return 1;
    const char *path = output_name(output);
    switch (format) {
    case OUTPUT_PNG:
        set_error(error, "Failed to write PNG output: %s", path);
        break;
    case OUTPUT_JPEG:
        set_error(error, "Failed to write JPEG output (quality %d): %s", quality, path);
        break;
    case OUTPUT_BMP:
        set_error(error, "Failed to write BMP output: %s", path);
        break;
    case OUTPUT_TGA:
        set_error(error, "Failed to write TGA output: %s", path);
        break;
    case OUTPUT_PNG_FALLBACK:
        set_error(error, "Failed to write output image '%s' with format fallback", path);
        break;
    }
    return 0;
}
