/*
 * Photograph metadata: the EXIF orientation and the ICC profile of a JPEG
 * or PNG input, read from the segments or chunks before the image data.
 */
#ifndef IMGRESIZE_METADATA_H
#define IMGRESIZE_METADATA_H

#include "common.h"

struct source;

/* The largest ICC profile the library carries: what 255 JPEG APP2 segments
 * hold, so any profile it reads can be written into either output format. */
static const size_t ICC_PROFILE_MAX = (size_t)255 * 65519;
/* An ICC profile's fixed header; its first four bytes give the whole
 * profile's length and bytes 16 to 19 its colour space. */
enum { ICC_HEADER_SIZE = 128 };
/* A JPEG APP2 segment of a profile: this tag, then the segment's sequence
 * number and the count of segments (both 1 to 255), then profile bytes. */
static const unsigned char JPEG_ICC_TAG[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                               'O', 'F', 'I', 'L', 'E', '\0'};
enum { JPEG_ICC_HEADER_SIZE = 14 };

/* Reads the EXIF orientation and the ICC profile of a JPEG or PNG file into
 * `source`; anything missing or malformed leaves orientation 1 and no
 * profile. Only the segments or chunks before the image data are read. */
void read_metadata(struct source *source);

#endif /* IMGRESIZE_METADATA_H */
