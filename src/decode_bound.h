/*
 * The decode bound: a file whose bytes cannot hold the pixels its header
 * claims is refused before stb_image takes any pixel memory for it.
 */
#ifndef IMGRESIZE_DECODE_BOUND_H
#define IMGRESIZE_DECODE_BOUND_H

#include "common.h"

struct source;

/* Refuses, before any pixel memory is taken, a file whose bytes cannot hold
 * the pixels its header claims. Returns 1 when the decode may go ahead;
 * otherwise 0 with *reason pointing at source->reason. */
int decode_is_plausible(struct source *source, const char **reason);

#endif /* IMGRESIZE_DECODE_BOUND_H */
