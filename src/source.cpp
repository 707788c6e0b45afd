/* Opening an input file, detecting its decoder, and walking its container. */
#include "common.h"

#include "source.h"

#include "metadata.h"
#include "paths.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

int read_at(const struct source *source, long long offset, void *buffer, size_t count)
{
    // A negative offset is refused before it can be cast to an unsigned type.
    if (offset < 0)
        return 0;
    if (source->input.file == NULL) { /* memory */
        // Comparing the offset with the size first keeps `size - offset` from wrapping. For
        // example, with 100 bytes, offset 90 and count 10 pass, while count 11 fails.
        if ((unsigned long long)offset > source->input.size ||
            count > source->input.size - (size_t)offset)
            return 0;
        memcpy(buffer, source->input.data + offset, count);
        return 1;
    }
    // The head answers a read only when the whole range lies inside it. With 4096 head bytes,
    // offset 4000 and count 96 come from memory, while count 97 falls through to the file.
    if ((unsigned long long)offset <= source->head_size &&
        count <= source->head_size - (size_t)offset) {
        memcpy(buffer, source->head + offset, count);
        return 1;
    }
    FILE *file = source->input.file;
#ifdef _WIN32
    if (_fseeki64(file, offset, SEEK_SET) != 0)
        return 0;
#else
    if (fseeko(file, (off_t)offset, SEEK_SET) != 0)
        return 0;
#endif
    // A short read near the end of the file counts as failure. The seek also leaves the stream
    // somewhere other than its start.
    return fread(buffer, 1, count, file) == count;
}

unsigned char *read_block(const struct source *source, long long offset, size_t count)
{
    // At least one byte is asked for, so a zero count still yields a block that the caller frees.
    unsigned char *block = (unsigned char *)malloc(count > 0 ? count : 1);
    if (block != NULL && !read_at(source, offset, block, count)) {
        free(block);
        block = NULL;
    }
    return block;
}

int jpeg_next_segment(const struct source *source, long long *position,
                      struct jpeg_segment *segment)
{
    for (;;) {
        unsigned char bytes[2];
        if (!read_at(source, *position, bytes, 2) || bytes[0] != 0xFF)
            return 0;
        // Runs of 0xFF advance one byte at a time until the marker byte that follows them.
        if (bytes[1] == 0xFF) { /* fill byte before the marker */
            *position += 1;
            continue;
        }
        const int marker = bytes[1];
        *position += 2;
        // These markers stand alone with no length field, so the walk goes on to the next marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) /* TEM, RSTn, SOI */
            continue;
        if (marker == 0xD9 || marker == 0x00) /* EOI, or a stuffed zero out of place */
            return 0;
        unsigned char length_bytes[2];
        if (!read_at(source, *position, length_bytes, 2))
            return 0;
        const unsigned length = read_be16(length_bytes);
        // The length counts its own two bytes. For example, 0x0010 read at position 20 gives a
        // payload at 22 of 14 bytes, and the next marker is at 36.
        if (length < 2 || *position + length > source->file_size)
            return 0;
        segment->marker = marker;
        segment->offset = *position + 2;
        segment->length = length - 2;
        *position += length;
        return 1;
    }
}

int png_next_chunk(const struct source *source, long long *position, struct png_chunk *chunk)
{
    unsigned char header[8];
    if (!read_at(source, *position, header, sizeof header))
        return 0;
    const unsigned long length = read_be32(header);
    // For IHDR at position 8 with length 13, the data starts at 16 and the next chunk header is at
    // 8 + 8 + 13 + 4 = 33.
    if (length > 0x7FFFFFFFul || *position + 8 + (long long)length > source->file_size)
        return 0;
    memcpy(chunk->type, header + 4, 4);
    chunk->type[4] = '\0';
    chunk->offset = *position + 8;
    chunk->length = length;
    *position += 8 + (long long)length + 4;
    return 1;
}

static long long open_file_size(FILE *file)
{
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0)
        return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return -1;
#endif
    // This returns -1 when fstat fails.
    return (long long)status.st_size;
}

/* Empties a source, all but the bytes of its head: they are read before
 * they are used, and 4 KiB cleared twice a file showed in `info`. */
static void clear_source(struct source *source)
{
    // Only the fields before `head` are zeroed. This holds as long as `head` stays the last member
    // of struct source.
    memset(source, 0, offsetof(struct source, head));
}

/* What every input gets before decoding: its decoder, the size its header
 * claims, and (a file, from its start) its head. */
static void inspect_source(struct source *source)
{
    /* The format tests and the header query pass on no pixels: their
     * blocks need not start zeroed (stb.cpp). */
    const int zeroed = stb_zero_blocks(0);
    source->format = stb_detect_decoder(&source->input);
    if (!stb_query_header(&source->input, &source->stored_width, &source->stored_height,
                          &source->stored_channels)) {
        source->stored_width = 0;
        source->stored_height = 0;
        source->stored_channels = 0;
    }
    // The thread's previous choice is restored, so later decodes keep their own zeroing.
    stb_zero_blocks(zeroed);
    /* The header query leaves the stream where it found it, at the start. */
    if (source->input.file != NULL)
        source->head_size =
            fread(source->head, 1, sizeof source->head, source->input.file);
    // The metadata readers run after the head is filled, so most of their small reads are served
    // from memory.
    read_metadata(source);
}

const char *input_name(const struct image_input *input)
{
    return input->in_memory ? "<memory>" : input->path;
}

int open_source(const struct image_input *input, struct source *source, const char **reason)
{
    // Every field but the head starts zero, and orientation starts at 1, the stored orientation,
    // until metadata says otherwise.
    clear_source(source);
    source->orientation = 1;
    if (input->in_memory) {
        source->input.data = input->data;
        source->input.size = input->size;
        // For memory, the input's byte count is the file size that bounds the container walkers.
        source->file_size = (long long)input->size;
    } else {
        source->input.file = open_path(input->path, input->encoding, "rb");
        if (source->input.file == NULL) {
            *reason = "can't fopen";
            return 0;
        }
        // The file size comes from the open stream rather than the path.
        source->file_size = open_file_size(source->input.file);
    }
    inspect_source(source);
    return 1;
}

void close_source_file(struct source *source)
{
    if (source->input.file == NULL)
        return;
    fclose(source->input.file);
    // After this, read_at treats the source as memory with a size of 0, so no read of any byte
    // reaches the closed stream.
    source->input.file = NULL;
    /* Reads past the head would need the file. */
    source->head_size = 0;
}

void close_source(struct source *source)
{
    close_source_file(source);
    free(source->icc_profile);
    // Clearing after the free resets the profile pointer and the file to NULL, so closing the
    // source again frees NULL and closes nothing.
    clear_source(source);
}

const char *detect_format(const unsigned char *header, size_t count, const char *path)
{
    // The signature is tested before the extension, so a PNG named "x.jpg" reports "png".
    if (count >= 8 && header[0] == 0x89 && header[1] == 'P' && header[2] == 'N' && header[3] == 'G')
        return "png";
    if (count >= 3 && header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF)
        return "jpeg";
    if (count >= 2 && header[0] == 'B' && header[1] == 'M')
        return "bmp";
    if (count >= 6 && (memcmp(header, "GIF87a", 6) == 0 || memcmp(header, "GIF89a", 6) == 0))
        return "gif";
    if (count >= 12 && memcmp(header, "RIFF", 4) == 0 && memcmp(header + 8, "WEBP", 4) == 0)
        return "webp";

    static const struct {
        const char *extension;
        const char *name;
    } by_extension[] = {
        {".png", "png"}, {".jpg", "jpeg"}, {".jpeg", "jpeg"}, {".bmp", "bmp"},
        {".tga", "tga"}, {".gif", "gif"},  {".webp", "webp"},
    };
    // The last dot of the whole path is used. "a.tar.png" gives ".png", while "dir.v2/file" gives
    // ".v2/file", which matches nothing and yields "unknown".
    const char *extension = path != NULL ? strrchr(path, '.') : NULL;
    if (extension != NULL)
        for (size_t i = 0; i < sizeof by_extension / sizeof by_extension[0]; ++i)
            if (iequals(extension, by_extension[i].extension))
                return by_extension[i].name;
    return "unknown";
}
