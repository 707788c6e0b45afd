# SSE2 kernels for stb_image_write's JPEG encoder, used by the patches
# stb_image_write-jpeg-sse2-* on x86-64 (every x86-64 processor has SSE2;
# STBIW_NO_SIMD keeps the scalar code). Encoding the small output of a
# photograph reduction took a fifth of the operation, nearly all of it in
# per-pixel float colour conversion, a float DCT called one row or column at
# a time through eight pointers, and a bit writer called twice a coefficient.
#
# Every float operation is the one stb's scalar code makes, in the same
# order, one pixel, row or column per vector lane: no reassociation, no fused
# multiply-add (neither GCC nor MSVC contracts on x86-64 without FMA
# enabled), so the coefficients and every byte of the file are the same as
# stb's; tests/jpeg_encoder_test.cpp compares whole files with the
# unpatched encoder's.
#
#   stbiw__jpg_convert_block_sse2   RGB (or grey) to Y, Cb, Cr floats for a
#                                   square block wholly inside the image
#   stbiw__jpg_subsample_sse2       the 2x2 mean of a 16x16 chroma block
#   stbiw__jpg_dct_quantise_sse2    row and column DCT of an 8x8 block, four
#                                   rows or columns at a time, quantised and
#                                   put in zigzag order
#   stbiw__jpg_code_block_sse2      Huffman coding of a quantised block with
#                                   a 64-bit bit buffer and a bit mask of the
#                                   non-zero coefficients
set(patch_header stb_image_write.h)
set(patch_original [=[
static void stbiw__jpg_calcBits(int val, unsigned short bits[2]) {
]=])
set(patch_replacement [=[
#if !defined(STBIW_NO_SIMD) && (defined(__x86_64__) || defined(_M_X64))
#define STBIW__JPG_SSE2
#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// The number of bits of v, which is not 0.
static int stbiw__jpg_bit_length(unsigned int v) {
#if defined(_MSC_VER) && !defined(__clang__)
   unsigned long i;
   _BitScanReverse(&i, v);
   return (int) i + 1;
#else
   return 32 - __builtin_clz(v);
#endif
}

// The index of the lowest set bit of v, which is not 0.
static int stbiw__jpg_lowest_bit(unsigned long long v) {
#if defined(_MSC_VER) && !defined(__clang__)
   unsigned long i;
   _BitScanForward64(&i, v);
   return (int) i;
#else
   return __builtin_ctzll(v);
#endif
}

// Four pixels of comp bytes each (grey, grey+alpha, RGB, RGBA) as floats,
// one pixel a lane; grey gives the same value for r, g and b, as the scalar
// code reads it. Reads exactly the 4*comp bytes at p.
static void stbiw__jpg_load4_sse2(const unsigned char *p, int comp, __m128 *r, __m128 *g, __m128 *b) {
   const __m128i low_byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
   __m128i px;
   int word;
   switch (comp) {
   case 1:
      memcpy(&word, p, 4);
      px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
      *r = *g = *b = _mm_cvtepi32_ps(px);
      return;
   case 2:
      px = _mm_and_si128(_mm_loadl_epi64((const __m128i *) p), _mm_set1_epi16(0xFF));
      *r = *g = *b = _mm_cvtepi32_ps(_mm_unpacklo_epi16(px, zero));
      return;
   case 3:
      // r0g0b0r1 g1b1r2g2 b2r3g3b3 -> one pixel in the low three bytes of each lane
      memcpy(&word, p + 8, 4);
      px = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *) p), _mm_cvtsi32_si128(word));
      px = _mm_unpacklo_epi64(_mm_unpacklo_epi32(px, _mm_srli_si128(px, 3)),
                              _mm_unpacklo_epi32(_mm_srli_si128(px, 6), _mm_srli_si128(px, 9)));
      break;
   default:
      px = _mm_loadu_si128((const __m128i *) p);
      break;
   }
   *r = _mm_cvtepi32_ps(_mm_and_si128(px, low_byte));
   *g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), low_byte));
   *b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), low_byte));
}

// The size x size block (8 or 16) at x, y of the image, which lies wholly
// inside it, as Y, U and V rows of size floats; the scalar code's formulas.
static void stbiw__jpg_convert_block_sse2(const unsigned char *data, int width, int height, int comp, int x, int y, int size, float *Y, float *U, float *V) {
   const __m128 yr = _mm_set1_ps(0.29900f), yg = _mm_set1_ps(0.58700f), yb = _mm_set1_ps(0.11400f), y0 = _mm_set1_ps(128.0f);
   const __m128 ur = _mm_set1_ps(-0.16874f), ug = _mm_set1_ps(0.33126f), ub = _mm_set1_ps(0.50000f);
   const __m128 vr = _mm_set1_ps(0.50000f), vg = _mm_set1_ps(0.41869f), vb = _mm_set1_ps(0.08131f);
   int row, col;
   for (row = 0; row < size; ++row) {
      int image_row = stbi__flip_vertically_on_write ? height - 1 - (y + row) : y + row;
      const unsigned char *p = data + ((size_t) image_row * (size_t) width + (size_t) x) * (size_t) comp;
      for (col = 0; col < size; col += 4, p += 4 * comp) {
         __m128 r, g, b;
         int pos = row * size + col;
         stbiw__jpg_load4_sse2(p, comp, &r, &g, &b);
         // +0.29900f*r + 0.58700f*g + 0.11400f*b - 128
         _mm_storeu_ps(Y + pos, _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(yr, r), _mm_mul_ps(yg, g)), _mm_mul_ps(yb, b)), y0));
         // -0.16874f*r - 0.33126f*g + 0.50000f*b
         _mm_storeu_ps(U + pos, _mm_add_ps(_mm_sub_ps(_mm_mul_ps(ur, r), _mm_mul_ps(ug, g)), _mm_mul_ps(ub, b)));
         // +0.50000f*r - 0.41869f*g - 0.08131f*b
         _mm_storeu_ps(V + pos, _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(vr, r), _mm_mul_ps(vg, g)), _mm_mul_ps(vb, b)));
      }
   }
}

// out[8x8] = the mean of each 2x2 of in[16x16], summed in the scalar
// code's order: ((top left + top right) + bottom left) + bottom right.
static void stbiw__jpg_subsample_sse2(const float *in, float *out) {
   const __m128 quarter = _mm_set1_ps(0.25f);
   int row, half;
   for (row = 0; row < 8; ++row) {
      const float *top = in + 32 * row, *bottom = top + 16;
      for (half = 0; half < 2; ++half) {
         __m128 t0 = _mm_loadu_ps(top + 8 * half), t1 = _mm_loadu_ps(top + 8 * half + 4);
         __m128 b0 = _mm_loadu_ps(bottom + 8 * half), b1 = _mm_loadu_ps(bottom + 8 * half + 4);
         __m128 sum = _mm_add_ps(_mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1)));
         sum = _mm_add_ps(sum, _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
         sum = _mm_add_ps(sum, _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
         _mm_storeu_ps(out + 8 * row + 4 * half, _mm_mul_ps(sum, quarter));
      }
   }
}

// stbiw__jpg_DCT on four rows or columns at once, d[k] holding the k-th
// value of each.
static void stbiw__jpg_DCT4_sse2(__m128 *d) {
   const __m128 c4 = _mm_set1_ps(0.707106781f), c6 = _mm_set1_ps(0.382683433f);
   const __m128 c2_c6 = _mm_set1_ps(0.541196100f), c2c6 = _mm_set1_ps(1.306562965f);
   __m128 tmp0 = _mm_add_ps(d[0], d[7]), tmp7 = _mm_sub_ps(d[0], d[7]);
   __m128 tmp1 = _mm_add_ps(d[1], d[6]), tmp6 = _mm_sub_ps(d[1], d[6]);
   __m128 tmp2 = _mm_add_ps(d[2], d[5]), tmp5 = _mm_sub_ps(d[2], d[5]);
   __m128 tmp3 = _mm_add_ps(d[3], d[4]), tmp4 = _mm_sub_ps(d[3], d[4]);
   __m128 tmp10 = _mm_add_ps(tmp0, tmp3), tmp13 = _mm_sub_ps(tmp0, tmp3);
   __m128 tmp11 = _mm_add_ps(tmp1, tmp2), tmp12 = _mm_sub_ps(tmp1, tmp2);
   __m128 z1, z2, z3, z4, z5, z11, z13;

   d[0] = _mm_add_ps(tmp10, tmp11);
   d[4] = _mm_sub_ps(tmp10, tmp11);
   z1 = _mm_mul_ps(_mm_add_ps(tmp12, tmp13), c4);
   d[2] = _mm_add_ps(tmp13, z1);
   d[6] = _mm_sub_ps(tmp13, z1);

   tmp10 = _mm_add_ps(tmp4, tmp5);
   tmp11 = _mm_add_ps(tmp5, tmp6);
   tmp12 = _mm_add_ps(tmp6, tmp7);
   z5 = _mm_mul_ps(_mm_sub_ps(tmp10, tmp12), c6);
   z2 = _mm_add_ps(_mm_mul_ps(tmp10, c2_c6), z5);
   z4 = _mm_add_ps(_mm_mul_ps(tmp12, c2c6), z5);
   z3 = _mm_mul_ps(tmp11, c4);
   z11 = _mm_add_ps(tmp7, z3);
   z13 = _mm_sub_ps(tmp7, z3);
   d[5] = _mm_add_ps(z13, z2);
   d[3] = _mm_sub_ps(z13, z2);
   d[1] = _mm_add_ps(z11, z4);
   d[7] = _mm_sub_ps(z11, z4);
}

// Transposes the 4x4 block held in a[0..3] into b[0..3].
static void stbiw__jpg_transpose4_sse2(const __m128 *a, __m128 *b) {
   __m128 r0 = a[0], r1 = a[1], r2 = a[2], r3 = a[3];
   _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
   b[0] = r0; b[1] = r1; b[2] = r2; b[3] = r3;
}

// The 8x8 block at CDU (rows du_stride floats apart) through the DCT, rows
// first, then columns, as stbiw__jpg_processDU does it, then quantised with
// fdtbl and rounded half away from zero into DU in zigzag order.
static void stbiw__jpg_dct_quantise_sse2(const float *CDU, int du_stride, const float *fdtbl, int *DU) {
   const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
   __m128 left[8], right[8], lanes[8];   // row k: columns 0-3 and 4-7
   int quantised[64];
   int k, top;
   for (k = 0; k < 8; ++k) {
      left[k] = _mm_loadu_ps(CDU + k * du_stride);
      right[k] = _mm_loadu_ps(CDU + k * du_stride + 4);
   }
   // rows, four at a time: lanes[k] holds the k-th value of rows top..top+3
   for (top = 0; top < 8; top += 4) {
      stbiw__jpg_transpose4_sse2(left + top, lanes);
      stbiw__jpg_transpose4_sse2(right + top, lanes + 4);
      stbiw__jpg_DCT4_sse2(lanes);
      stbiw__jpg_transpose4_sse2(lanes, left + top);
      stbiw__jpg_transpose4_sse2(lanes + 4, right + top);
   }
   // columns, four at a time: left[k] holds the k-th value of columns 0-3
   stbiw__jpg_DCT4_sse2(left);
   stbiw__jpg_DCT4_sse2(right);
   // (int)(v < 0 ? v - 0.5f : v + 0.5f), truncated as the cast truncates
   for (k = 0; k < 16; ++k) {
      __m128 v = _mm_mul_ps(k & 1 ? right[k >> 1] : left[k >> 1], _mm_loadu_ps(fdtbl + 4 * k));
      __m128 negative = _mm_cmplt_ps(v, zero);
      __m128 rounding = _mm_or_ps(_mm_and_ps(negative, minus_half), _mm_andnot_ps(negative, half));
      _mm_storeu_si128((__m128i *) (quantised + 4 * k), _mm_cvttps_epi32(_mm_add_ps(v, rounding)));
   }
   for (k = 0; k < 64; ++k)
      DU[stbiw__jpg_ZigZag[k]] = quantised[k];
}

// Four entropy-coded bytes w (first byte in the top bits) into the write
// buffer, each 0xFF followed by a stuffed 0.
static void stbiw__jpg_put4_sse2(stbi__write_context *s, unsigned int w) {
   unsigned int inverse = ~w;
   if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {   // no 0xFF byte
      unsigned char *out;
      if ((size_t)s->buf_used + 4 > sizeof(s->buffer))
         stbiw__write_flush(s);
      out = s->buffer + s->buf_used;
      out[0] = (unsigned char) (w >> 24);
      out[1] = (unsigned char) (w >> 16);
      out[2] = (unsigned char) (w >> 8);
      out[3] = (unsigned char) w;
      s->buf_used += 4;
   } else {
      int shift;
      for (shift = 24; shift >= 0; shift -= 8) {
         unsigned char c = (unsigned char) (w >> shift);
         stbiw__write1(s, c);
         if (c == 255)
            stbiw__write1(s, 0);
      }
   }
}

// The bits of code, count of them (at most 32), after those in *bits; the
// buffer keeps fewer than 32 bits between calls, the newest lowest.
static void stbiw__jpg_put_bits_sse2(stbi__write_context *s, unsigned long long *bits, int *count, unsigned int code, int n) {
   *bits = (*bits << n) | code;
   *count += n;
   if (*count >= 32) {
      *count -= 32;
      stbiw__jpg_put4_sse2(s, (unsigned int) (*bits >> *count));
   }
}

// The Huffman code codes[size] of the non-zero value's size category,
// followed by the value's own bits (stbiw__jpg_calcBits), written at once.
static void stbiw__jpg_put_value_sse2(stbi__write_context *s, unsigned long long *bits, int *count, const unsigned short (*codes)[2], int value) {
   int size = stbiw__jpg_bit_length((unsigned int) (value < 0 ? -value : value));
   unsigned int value_bits = (unsigned int) (value < 0 ? value - 1 : value) & ((1u << size) - 1);
   stbiw__jpg_put_bits_sse2(s, bits, count, ((unsigned int) codes[size][0] << size) | value_bits, codes[size][1] + size);
}

// What stbiw__jpg_processDU writes for the quantised block DU (zigzag
// order), bit for bit: DC difference, runs of zeros with 16-zero markers,
// end of block. *bitBuf and *bitCnt are stbiw__jpg_writeBits' state (fewer
// than 8 pending bits at bit 23 down), taken over and handed back.
static int stbiw__jpg_code_block_sse2(stbi__write_context *s, int *bitBuf, int *bitCnt, const int *DU, int DC, const unsigned short HTDC[256][2], const unsigned short HTAC[256][2]) {
   const __m128i zero = _mm_setzero_si128();
   int count = *bitCnt, diff = DU[0] - DC, last, k;
   unsigned long long bits = ((unsigned int) *bitBuf >> (24 - count)) & ((1u << count) - 1);
   unsigned long long nonzero = 0;

   if (diff == 0)
      stbiw__jpg_put_bits_sse2(s, &bits, &count, HTDC[0][0], HTDC[0][1]);
   else
      stbiw__jpg_put_value_sse2(s, &bits, &count, HTDC, diff);

   // bit k set when DU[k] is not 0 (saturating packs keep that)
   for (k = 0; k < 64; k += 16) {
      __m128i a = _mm_packs_epi32(_mm_loadu_si128((const __m128i *) (DU + k)), _mm_loadu_si128((const __m128i *) (DU + k + 4)));
      __m128i b = _mm_packs_epi32(_mm_loadu_si128((const __m128i *) (DU + k + 8)), _mm_loadu_si128((const __m128i *) (DU + k + 12)));
      int zeros = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
      nonzero |= (unsigned long long) (~zeros & 0xFFFF) << k;
   }
   nonzero &= ~1ull;   // the AC coefficients

   for (last = 0; nonzero; nonzero &= nonzero - 1) {
      int at = stbiw__jpg_lowest_bit(nonzero);
      int zeros = at - last - 1;
      for (; zeros >= 16; zeros -= 16)
         stbiw__jpg_put_bits_sse2(s, &bits, &count, HTAC[0xF0][0], HTAC[0xF0][1]);
      stbiw__jpg_put_value_sse2(s, &bits, &count, HTAC + (zeros << 4), DU[at]);
      last = at;
   }
   if (last != 63)
      stbiw__jpg_put_bits_sse2(s, &bits, &count, HTAC[0x00][0], HTAC[0x00][1]);

   // whole bytes out; the rest back in stbiw__jpg_writeBits' form
   for (; count >= 8; count -= 8) {
      unsigned char c = (unsigned char) (bits >> (count - 8));
      stbiw__write1(s, c);
      if (c == 255)
         stbiw__write1(s, 0);
   }
   *bitBuf = (int) (((unsigned int) bits & ((1u << count) - 1)) << (24 - count));
   *bitCnt = count;
   return DU[0];
}
#endif

static void stbiw__jpg_calcBits(int val, unsigned short bits[2]) {
]=])
