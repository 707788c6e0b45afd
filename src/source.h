/*
 * Opening an input: the file an operation reads, what the library learns
 * from it before decoding (its size, the decoder stb_image will choose, the
 * size its header claims, the photograph metadata), and the readers that
 * walk its container (JPEG marker segments, PNG chunks).
 */
#ifndef IMGRESIZE_SOURCE_H
#define IMGRESIZE_SOURCE_H

#include "common.h"
#include "paths.h"
#include "stb.h"

#include <cstdio>

/* How much of the start of a file open_source keeps in memory. */
enum { SOURCE_HEAD_CAPACITY = 4096 };

/* An input opened for one operation, a file or an image file's bytes in
 * memory: what the library learns from it before decoding. A file is open
 * from open_source() to close_source_file() or close_source(). */
struct source {
    struct stb_input input;
    /* The file's size; for memory, the number of bytes. */
    long long file_size;
    enum source_format format;
    /* The size as stored and the channel count, from the header query;
     * 0 x 0 when the header query failed (the decode then tells the size). */
    int stored_width, stored_height, stored_channels;
    /* EXIF orientation, 1 (as stored) to 8. */
    int orientation;
    /* Embedded ICC profile (malloc'd), or NULL. */
    unsigned char *icc_profile;
    size_t icc_profile_size;
    /* Holds a failure reason that the library words itself. */
    char reason[REASON_CAPACITY];
    /* Set by decode_source: 1, or the reduction of a JPEG decoded at 1/2,
     * 1/4 or 1/8 of its stored size (each side rounded up). */
    int decode_scale;
    /* The first bytes of the file, read once by open_source: the metadata
     * readers and header checks read small pieces at scattered offsets,
     * nearly all of them here, and each seek of the stream costs a system
     * call. Kept last: it is never cleared (only head_size says what holds). */
    size_t head_size;
    unsigned char head[SOURCE_HEAD_CAPACITY];
};

/* Where an operation reads its image file from: a path, or the file's bytes
 * in memory (at most INT_MAX of them), which stay the caller's. */
struct image_input {
    int in_memory;
    const char *path; /* a file, read as `encoding` */
    enum path_encoding encoding;
    const unsigned char *data; /* memory: `size` bytes */
    size_t size;
};

/* The name an input goes by in messages: its path, or <memory>. */
const char *input_name(const struct image_input *input);

/* Opens the input and learns what can be learnt without decoding. Returns 0
 * with *reason set when a file cannot be opened (stb_image's own wording,
 * "can't fopen"). A file that no decoder recognises still opens: the decode
 * reports it. Memory must outlive the source. */
int open_source(const struct image_input *input, struct source *source, const char **reason);

/* Closes the file alone (the operation goes on with what it learnt). */
void close_source_file(struct source *source);

/* Closes the file and releases what open_source kept. */
void close_source(struct source *source);

/* Reads `count` bytes at `offset` of the source; 1 only when all of them
 * were there. */
int read_at(const struct source *source, long long offset, void *buffer, size_t count);

/* Reads `count` bytes at `offset` into a new block (release with free). */
unsigned char *read_block(const struct source *source, long long offset, size_t count);

/* One marker segment of a JPEG file's header. */
struct jpeg_segment {
    int marker;       /* the byte after 0xFF: 0xE1 for APP1, 0xC0 for SOF0, ... */
    long long offset; /* of the payload, just after the two length bytes */
    unsigned length;  /* payload bytes: the length field less its own two */
};

/* Steps from *position (2 at first: just after SOI) to the next marker
 * segment of a JPEG file and past it. Standalone markers and fill bytes are
 * skipped. Returns 1 with the segment, whose payload lies wholly inside the
 * file; 0 at EOI, at anything malformed and at the end of the file. SOS is
 * returned like any segment; the entropy-coded data after it cannot be
 * walked, so a caller stops there. */
int jpeg_next_segment(const struct source *source, long long *position,
                      struct jpeg_segment *segment);

/* One chunk of a PNG file. */
struct png_chunk {
    char type[5];     /* "IHDR", "iCCP", ... NUL-terminated */
    long long offset; /* of the chunk's data */
    unsigned long length;
};

/* Steps from *position (8 at first: just after the signature) to the next
 * chunk and past it (its data and CRC; the CRC is not checked, as stb_image
 * does not check it). Returns 1 with the chunk, whose data lies wholly
 * inside the file; 0 at the end of the file or at a malformed length. */
int png_next_chunk(const struct source *source, long long *position, struct png_chunk *chunk);

/* The format name of the info record: "png", "jpeg", "bmp", "gif" or "webp"
 * from the file's first `count` bytes in `header`, else from the extension
 * of the whole path ("tga" too; no extension when `path` is NULL);
 * "unknown" when neither tells. */
const char *detect_format(const unsigned char *header, size_t count, const char *path);

#endif /* IMGRESIZE_SOURCE_H */
