# JPEG shrink-on-load, 5 of 10: the reduced inverse DCTs. An 8x8 block of
# coefficients becomes nh x nv pixels (1, 2, 4 or 8 each way), each the mean
# of the pixels that the full 8x8 inverse DCT gives for its area. The DCT is
# linear, so that mean is again a weighted sum of the coefficients: the 1-D
# weights of output k are C(u)/2 times the mean of cos((2x+1)u pi/16) over
# the 8/n points x of group k (C(0) = 1/sqrt 2, else 1), applied down the
# columns, then along the rows. Frequency 4 averages out over pairs of
# points, frequencies 2, 4 and 6 over fours; the single mean of a block is
# DC/8. Output n-1-k repeats output k with the odd frequencies negated, so
# each pass computes an even and an odd sum once for two outputs. Single
# precision keeps the sums exact to far below a grey level and cannot
# overflow on any coefficient a file holds. stbi__jpeg_idct_block_at puts a
# decoded block into its plane, with stb_image's own IDCT at full size.
set(patch_header stb_image.h)
set(patch_original [=[
static int stbi__parse_entropy_coded_data(stbi__jpeg *z)
{
]=])
set(patch_replacement [=[
static stbi_uc stbi__idct_mean_pixel(float value)
{
   value += 128.5f; // level shift, and rounding for the truncation below
   if (value <= 0.0f) return 0;
   if (value >= 255.0f) return 255;
   return (stbi_uc) value;
}

// Weights of the first n/2 outputs of the n-point mean IDCT: row n/2-1+k
// holds output k, for n = 2 (row 0), 4 (rows 1-2) and 8 (rows 3-6; the
// plain 8-point IDCT).
static const float stbi__idct_mean_weights[7][8] = {
   { 0.353553391f,  0.320364431f,  0.0f,         -0.112497028f,  0.0f,          0.075168111f,  0.0f,         -0.063724447f },
   { 0.353553391f,  0.453063723f,  0.326640741f,  0.159094823f,  0.0f,         -0.106303762f, -0.135299025f, -0.090119978f },
   { 0.353553391f,  0.187665139f, -0.326640741f, -0.384088878f,  0.0f,          0.256639984f,  0.135299025f, -0.037328917f },
   { 0.353553391f,  0.490392640f,  0.461939766f,  0.415734806f,  0.353553391f,  0.277785117f,  0.191341716f,  0.097545161f },
   { 0.353553391f,  0.415734806f,  0.191341716f, -0.097545161f, -0.353553391f, -0.490392640f, -0.461939766f, -0.277785117f },
   { 0.353553391f,  0.277785117f, -0.191341716f, -0.490392640f, -0.353553391f,  0.097545161f,  0.461939766f,  0.415734806f },
   { 0.353553391f,  0.097545161f, -0.461939766f, -0.277785117f,  0.353553391f,  0.415734806f, -0.191341716f, -0.490392640f },
};

// Columns, then rows, for any nh and nv (used for planes that absorbed a
// chroma subsampling on one axis only: 4:2:2, 4:4:0).
static void stbi__idct_mean(stbi_uc *out, int out_stride, short data[64], int nh, int nv)
{
   float t[8][8]; // t[y][u]: output row y of column frequency u
   int i, k;
   for (i = 0; i < 8; ++i) {
      const short *d = data + i;
      if (nv == 1) {
         t[0][i] = 0.353553391f * d[0];
         continue;
      }
      for (k = 0; k < nv/2; ++k) {
         const float *w = stbi__idct_mean_weights[nv/2 - 1 + k];
         float even = w[0]*d[0] + w[2]*d[16] + w[4]*d[32] + w[6]*d[48];
         float odd = w[1]*d[8] + w[3]*d[24] + w[5]*d[40] + w[7]*d[56];
         t[k][i] = even + odd;
         t[nv-1-k][i] = even - odd;
      }
   }
   for (i = 0; i < nv; ++i, out += out_stride) {
      const float *v = t[i];
      if (nh == 1) {
         out[0] = stbi__idct_mean_pixel(0.353553391f * v[0]);
         continue;
      }
      for (k = 0; k < nh/2; ++k) {
         const float *w = stbi__idct_mean_weights[nh/2 - 1 + k];
         float even = w[0]*v[0] + w[2]*v[2] + w[4]*v[4] + w[6]*v[6];
         float odd = w[1]*v[1] + w[3]*v[3] + w[5]*v[5] + w[7]*v[7];
         out[k] = stbi__idct_mean_pixel(even + odd);
         out[nh-1-k] = stbi__idct_mean_pixel(even - odd);
      }
   }
}

// The same sums for the square sizes of a luma (or unsubsampled) plane,
// written out so that the column pass runs on all 8 columns at once.
static void stbi__idct_mean_4x4(stbi_uc *out, int out_stride, short data[64])
{
   const float (*w)[8] = stbi__idct_mean_weights + 1;
   float t[4][8];
   int i;
   for (i = 0; i < 8; ++i) {
      const short *d = data + i;
      float even0 = w[0][0]*d[0] + w[0][2]*d[16] + w[0][6]*d[48];
      float even1 = w[1][0]*d[0] + w[1][2]*d[16] + w[1][6]*d[48];
      float odd0 = w[0][1]*d[8] + w[0][3]*d[24] + w[0][5]*d[40] + w[0][7]*d[56];
      float odd1 = w[1][1]*d[8] + w[1][3]*d[24] + w[1][5]*d[40] + w[1][7]*d[56];
      t[0][i] = even0 + odd0;
      t[3][i] = even0 - odd0;
      t[1][i] = even1 + odd1;
      t[2][i] = even1 - odd1;
   }
   for (i = 0; i < 4; ++i, out += out_stride) {
      const float *v = t[i];
      float even0 = w[0][0]*v[0] + w[0][2]*v[2] + w[0][6]*v[6];
      float even1 = w[1][0]*v[0] + w[1][2]*v[2] + w[1][6]*v[6];
      float odd0 = w[0][1]*v[1] + w[0][3]*v[3] + w[0][5]*v[5] + w[0][7]*v[7];
      float odd1 = w[1][1]*v[1] + w[1][3]*v[3] + w[1][5]*v[5] + w[1][7]*v[7];
      out[0] = stbi__idct_mean_pixel(even0 + odd0);
      out[3] = stbi__idct_mean_pixel(even0 - odd0);
      out[1] = stbi__idct_mean_pixel(even1 + odd1);
      out[2] = stbi__idct_mean_pixel(even1 - odd1);
   }
}

#ifdef STBI_SSE2
// The 4x4 sums with SSE2, four lanes at a time and in the same order of
// operations, so the pixels are those of stbi__idct_mean_4x4. Columns: the
// 8 coefficient rows as two vectors of 4 columns each; rows: the column
// results transposed, one lane per output row, transposed back to store.
static void stbi__idct_mean_4x4_sse2(stbi_uc *out, int out_stride, short data[64])
{
   const float (*w)[8] = stbi__idct_mean_weights + 1;
   __m128 in[8][2], t[4][2], c[8], col[4];
   __m128i zero = _mm_setzero_si128(), bytes;
   int u, k, half;
   for (u = 0; u < 8; ++u) {
      __m128i row = _mm_loadu_si128((const __m128i *) (data + u*8));
      __m128i sign = _mm_cmpgt_epi16(zero, row);
      in[u][0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(row, sign));
      in[u][1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(row, sign));
   }
   #define STBI__MEAN_EVEN(v, k) _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[k][0]), v(0)), \
                                 _mm_mul_ps(_mm_set1_ps(w[k][2]), v(2))), _mm_mul_ps(_mm_set1_ps(w[k][6]), v(6)))
   #define STBI__MEAN_ODD(v, k) _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[k][1]), v(1)), \
                                _mm_mul_ps(_mm_set1_ps(w[k][3]), v(3))), _mm_mul_ps(_mm_set1_ps(w[k][5]), v(5))), \
                                _mm_mul_ps(_mm_set1_ps(w[k][7]), v(7)))
   for (half = 0; half < 2; ++half) {
      #define STBI__IN(u) in[u][half]
      for (k = 0; k < 2; ++k) {
         __m128 even = STBI__MEAN_EVEN(STBI__IN, k), odd = STBI__MEAN_ODD(STBI__IN, k);
         t[k][half] = _mm_add_ps(even, odd);
         t[3-k][half] = _mm_sub_ps(even, odd);
      }
      #undef STBI__IN
   }
   for (half = 0; half < 2; ++half) {
      __m128 a = t[0][half], b = t[1][half], d = t[2][half], e = t[3][half];
      _MM_TRANSPOSE4_PS(a, b, d, e);
      c[4*half + 0] = a;
      c[4*half + 1] = b;
      c[4*half + 2] = d;
      c[4*half + 3] = e;
   }
   #define STBI__C(u) c[u]
   for (k = 0; k < 2; ++k) {
      __m128 even = STBI__MEAN_EVEN(STBI__C, k), odd = STBI__MEAN_ODD(STBI__C, k);
      col[k] = _mm_add_ps(even, odd);
      col[3-k] = _mm_sub_ps(even, odd);
   }
   #undef STBI__C
   #undef STBI__MEAN_EVEN
   #undef STBI__MEAN_ODD
   _MM_TRANSPOSE4_PS(col[0], col[1], col[2], col[3]);
   {
      // level shift and rounding, then truncation; the packs saturate to 0..255
      __m128 bias = _mm_set1_ps(128.5f);
      __m128i r0 = _mm_cvttps_epi32(_mm_add_ps(col[0], bias)), r1 = _mm_cvttps_epi32(_mm_add_ps(col[1], bias));
      __m128i r2 = _mm_cvttps_epi32(_mm_add_ps(col[2], bias)), r3 = _mm_cvttps_epi32(_mm_add_ps(col[3], bias));
      bytes = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
   }
   for (k = 0; k < 4; ++k, out += out_stride) {
      int four = _mm_cvtsi128_si32(bytes);
      memcpy(out, &four, 4);
      bytes = _mm_srli_si128(bytes, 4);
   }
}
#endif

static void stbi__idct_mean_2x2(stbi_uc *out, int out_stride, short data[64])
{
   const float *w = stbi__idct_mean_weights[0];
   float t[2][8];
   int i;
   for (i = 0; i < 8; ++i) {
      const short *d = data + i;
      float even = w[0]*d[0];
      float odd = w[1]*d[8] + w[3]*d[24] + w[5]*d[40] + w[7]*d[56];
      t[0][i] = even + odd;
      t[1][i] = even - odd;
   }
   for (i = 0; i < 2; ++i, out += out_stride) {
      const float *v = t[i];
      float even = w[0]*v[0];
      float odd = w[1]*v[1] + w[3]*v[3] + w[5]*v[5] + w[7]*v[7];
      out[0] = stbi__idct_mean_pixel(even + odd);
      out[1] = stbi__idct_mean_pixel(even - odd);
   }
}

// Inverse-transforms the dequantized block (bx, by) of component n into
// its plane, at the plane's size.
static void stbi__jpeg_idct_block_at(stbi__jpeg *z, int n, int bx, int by, short data[64])
{
   int nh = 8 >> z->plane_shift_h[n], nv = 8 >> z->plane_shift_v[n];
   int stride = z->img_comp[n].w2;
   stbi_uc *out = z->img_comp[n].data + stride*by*nv + bx*nh;
   if (nh != nv)
      stbi__idct_mean(out, stride, data, nh, nv); // a plane that absorbed chroma subsampling on one axis
   else if (nh == 8)
      z->idct_block_kernel(out, stride, data);
   else if (nh == 4) {
#ifdef STBI_SSE2
      if (stbi__sse2_available()) {
         stbi__idct_mean_4x4_sse2(out, stride, data);
         return;
      }
#endif
      stbi__idct_mean_4x4(out, stride, data);
   }
   else if (nh == 2)
      stbi__idct_mean_2x2(out, stride, data);
   else
      out[0] = stbi__idct_mean_pixel(data[0] * 0.125f);
}

static int stbi__parse_entropy_coded_data(stbi__jpeg *z)
{
]=])
