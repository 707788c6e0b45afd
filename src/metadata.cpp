/* Photograph metadata: EXIF orientation and ICC profile of JPEG and PNG
 * inputs. Everything here reads through the source's readers (source.h),
 * so nothing outside a segment or chunk is ever read. */
#include "common.h"

#include "metadata.h"

#include "source.h"
#include "stb.h"

#include <cstdlib>
#include <cstring>

static const unsigned char EXIF_PREFIX[6] = {'E', 'x', 'i', 'f', '\0', '\0'};
/* The most of a PNG eXIf chunk that is read: IFD0 of a camera's EXIF block
 * lies near its start, and a JPEG segment holds no more. */
enum { EXIF_READ_MAX = 65536 };

static unsigned tiff_read16(const unsigned char *bytes, int big_endian)
{
    return big_endian ? read_be16(bytes) : (unsigned)bytes[1] << 8 | bytes[0];
}

static unsigned long tiff_read32(const unsigned char *bytes, int big_endian)
{
    return big_endian ? read_be32(bytes)
                      : (unsigned long)bytes[3] << 24 | (unsigned long)bytes[2] << 16 |
                            (unsigned long)bytes[1] << 8 | bytes[0];
}

/* The Orientation (tag 0x0112, one SHORT) of IFD0 in an EXIF block of
 * `size` bytes, starting at its TIFF header ("II" or "MM", 42, the offset of
 * IFD0). Returns 1 to 8; 1 (as stored) when the tag is missing or anything
 * on the way is malformed. Reads nothing outside the block. */
static int exif_orientation(const unsigned char *tiff, size_t size)
{
    if (size < 8)
        return 1;
    int big_endian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        big_endian = 0;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = 1;
    else
        return 1;
    if (tiff_read16(tiff + 2, big_endian) != 42)
        return 1;
    const unsigned long ifd = tiff_read32(tiff + 4, big_endian);
    if (ifd < 8 || ifd > size - 2)
        return 1;
    /* An entry count whose entries would run past the block is malformed,
     * not a reason to read the entries that fit. */
    const unsigned long entries = tiff_read16(tiff + ifd, big_endian);
    if (entries > (size - ifd - 2) / 12)
        return 1;
    for (unsigned long i = 0; i < entries; ++i) {
        const unsigned char *entry = tiff + ifd + 2 + 12 * i;
        if (tiff_read16(entry, big_endian) != 0x0112)
            continue;
        /* Type 3 is SHORT; a single SHORT sits in the first two bytes of
         * the value field. */
        if (tiff_read16(entry + 2, big_endian) != 3 || tiff_read32(entry + 4, big_endian) != 1)
            return 1;
        const unsigned value = tiff_read16(entry + 8, big_endian);
        return value >= 1 && value <= 8 ? (int)value : 1;
    }
    return 1;
}

/* The orientation of the EXIF block of `size` bytes at `offset`. */
static int read_exif_orientation(const struct source *source, long long offset, size_t size)
{
    if (size > EXIF_READ_MAX)
        size = EXIF_READ_MAX;
    unsigned char *tiff = read_block(source, offset, size);
    if (tiff == NULL)
        return 1;
    const int orientation = exif_orientation(tiff, size);
    free(tiff);
    return orientation;
}

/* A whole ICC profile: at least its header, and exactly as long as the
 * header says. */
static int icc_profile_is_sound(const unsigned char *profile, size_t size)
{
    return size >= ICC_HEADER_SIZE && size <= ICC_PROFILE_MAX && read_be32(profile) == size;
}

/* Keeps `profile` in the source when it is sound, else releases it. */
static void adopt_icc_profile(struct source *source, unsigned char *profile, size_t size)
{
    if (profile != NULL && icc_profile_is_sound(profile, size)) {
        source->icc_profile = profile;
        source->icc_profile_size = size;
    } else {
        free(profile);
    }
}

/* The APP2 segments of a JPEG file's profile, by sequence number (1 to
 * 255), as they are met. */
struct jpeg_icc_parts {
    int count; /* segments the first one announced; 0 before it */
    int malformed;
    unsigned char present[256];
    long long offset[256]; /* of the segment's profile bytes */
    unsigned length[256];
};

static void note_jpeg_icc_part(struct jpeg_icc_parts *parts, const unsigned char *header,
                               const struct jpeg_segment *segment)
{
    const int sequence = header[12], count = header[13];
    if (count == 0 || sequence == 0 || sequence > count ||
        (parts->count != 0 && parts->count != count) || parts->present[sequence]) {
        parts->malformed = 1;
        return;
    }
    parts->count = count;
    parts->present[sequence] = 1;
    parts->offset[sequence] = segment->offset + JPEG_ICC_HEADER_SIZE;
    parts->length[sequence] = segment->length - JPEG_ICC_HEADER_SIZE;
}

/* Joins the segments in sequence order; NULL when one is missing or
 * repeated. */
static unsigned char *join_jpeg_icc_parts(const struct source *source, const struct jpeg_icc_parts *parts,
                                          size_t *size)
{
    if (parts->count == 0 || parts->malformed)
        return NULL;
    size_t total = 0;
    for (int sequence = 1; sequence <= parts->count; ++sequence) {
        if (!parts->present[sequence])
            return NULL;
        total += parts->length[sequence];
    }
    if (total < ICC_HEADER_SIZE)
        return NULL;
    unsigned char *profile = (unsigned char *)malloc(total);
    if (profile == NULL)
        return NULL;
    size_t filled = 0;
    for (int sequence = 1; sequence <= parts->count; ++sequence) {
        if (!read_at(source, parts->offset[sequence], profile + filled, parts->length[sequence])) {
            free(profile);
            return NULL;
        }
        filled += parts->length[sequence];
    }
    *size = total;
    return profile;
}

/* JPEG: the first APP1 segment that holds EXIF, and the APP2 segments that
 * hold an ICC profile, among the segments before the image data. */
static void read_jpeg_metadata(struct source *source)
{
    struct jpeg_icc_parts parts;
    memset(&parts, 0, sizeof parts);
    int exif_seen = 0;
    long long position = 2;
    struct jpeg_segment segment;
    while (jpeg_next_segment(source, &position, &segment) &&
           segment.marker != 0xDA) {
        unsigned char header[JPEG_ICC_HEADER_SIZE];
        if (segment.marker == 0xE1 && !exif_seen && segment.length >= sizeof EXIF_PREFIX &&
            read_at(source, segment.offset, header, sizeof EXIF_PREFIX) &&
            memcmp(header, EXIF_PREFIX, sizeof EXIF_PREFIX) == 0) {
            exif_seen = 1;
            source->orientation = read_exif_orientation(
                source, segment.offset + (long long)sizeof EXIF_PREFIX,
                segment.length - sizeof EXIF_PREFIX);
        } else if (segment.marker == 0xE2 && segment.length >= JPEG_ICC_HEADER_SIZE &&
                   read_at(source, segment.offset, header, JPEG_ICC_HEADER_SIZE) &&
                   memcmp(header, JPEG_ICC_TAG, sizeof JPEG_ICC_TAG) == 0) {
            note_jpeg_icc_part(&parts, header, &segment);
        }
    }
    size_t size = 0;
    unsigned char *profile = join_jpeg_icc_parts(source, &parts, &size);
    adopt_icc_profile(source, profile, size);
}

/* Inflates a zlib stream into a new block (release with free) of at most
 * `limit` bytes. NULL when the stream is corrupt or inflates to more: a
 * hostile stream may claim anything, so the output buffer never grows past
 * the limit. stb_image's inflater is used in every build; the failure
 * reason it leaves is put back, as it says nothing about the decode. */
static unsigned char *inflate_bounded(const unsigned char *data, size_t size, size_t limit,
                                      size_t *out_size)
{
    size_t capacity = size < limit / 4 ? size * 4 : limit;
    if (capacity < 4096)
        capacity = limit < 4096 ? limit : 4096;
    unsigned char *out = NULL;
    for (;;) {
        out = (unsigned char *)malloc(capacity);
        if (out == NULL)
            break;
        int out_of_room = 0;
        const int inflated = stb_inflate(out, (int)capacity, data, (int)size, &out_of_room);
        if (inflated >= 0) {
            *out_size = (size_t)inflated;
            break;
        }
        free(out);
        out = NULL;
        /* Only a stream that ran out of room is tried again, with twice the
         * room, up to the limit. */
        if (capacity >= limit || !out_of_room)
            break;
        capacity = capacity > limit / 2 ? limit : capacity * 2;
    }
    return out;
}

/* The profile of a PNG iCCP chunk: a name of 1 to 79 bytes and its NUL,
 * the compression method (0, zlib), then the zlib stream. */
static unsigned char *read_png_icc(const struct source *source, const struct png_chunk *chunk,
                                   size_t *size)
{
    /* A deflate stream of stored blocks is the longest one a profile of the
     * largest size can need; anything longer is not a profile we carry. */
    if (chunk->length < 3 || chunk->length > ICC_PROFILE_MAX + ICC_PROFILE_MAX / 65535 * 5 + 64)
        return NULL;
    unsigned char *data = read_block(source, chunk->offset, chunk->length);
    if (data == NULL)
        return NULL;
    const size_t name_room = chunk->length < 80 ? chunk->length : 80;
    const unsigned char *name_end = (const unsigned char *)memchr(data, '\0', name_room);
    unsigned char *profile = NULL;
    if (name_end != NULL && name_end != data && (size_t)(name_end - data) + 2 <= chunk->length &&
        name_end[1] == 0) {
        const unsigned char *stream = name_end + 2;
        profile = inflate_bounded(stream, chunk->length - (size_t)(stream - data),
                                  ICC_PROFILE_MAX, size);
    }
    free(data);
    return profile;
}

/* PNG: the eXIf and iCCP chunks before the image data. */
static void read_png_metadata(struct source *source)
{
    int exif_seen = 0, icc_chunks = 0;
    struct png_chunk icc_chunk;
    memset(&icc_chunk, 0, sizeof icc_chunk);
    long long position = 8;
    struct png_chunk chunk;
    while (png_next_chunk(source, &position, &chunk) &&
           strcmp(chunk.type, "IDAT") != 0 && strcmp(chunk.type, "IEND") != 0) {
        if (strcmp(chunk.type, "eXIf") == 0 && !exif_seen) {
            exif_seen = 1;
            /* Some writers keep the JPEG segment's "Exif\0\0" in front. */
            long long offset = chunk.offset;
            size_t length = chunk.length;
            unsigned char prefix[sizeof EXIF_PREFIX];
            if (length >= sizeof prefix && read_at(source, offset, prefix, sizeof prefix) &&
                memcmp(prefix, EXIF_PREFIX, sizeof prefix) == 0) {
                offset += (long long)sizeof prefix;
                length -= sizeof prefix;
            }
            source->orientation = read_exif_orientation(source, offset, length);
        } else if (strcmp(chunk.type, "iCCP") == 0) {
            if (icc_chunks++ == 0)
                icc_chunk = chunk;
        }
    }
    /* A file may hold one profile; two are malformed, and neither is kept. */
    if (icc_chunks == 1) {
        size_t size = 0;
        unsigned char *profile = read_png_icc(source, &icc_chunk, &size);
        adopt_icc_profile(source, profile, size);
    }
}

void read_metadata(struct source *source)
{
    if (source->format == SOURCE_JPEG)
        read_jpeg_metadata(source);
    else if (source->format == SOURCE_PNG)
        read_png_metadata(source);
}
