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
   else if (nh == 4)
      stbi__idct_mean_4x4(out, stride, data);
   else if (nh == 2)
      stbi__idct_mean_2x2(out, stride, data);
   else
      out[0] = stbi__idct_mean_pixel(data[0] * 0.125f);
}

static int stbi__parse_entropy_coded_data(stbi__jpeg *z)
{
]=])
