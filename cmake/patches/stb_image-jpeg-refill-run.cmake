# JPEG entropy decoding: refill the bit buffer a word at a time, inline.
# stb_image's bit reader is called about once for every two Huffman codes,
# out of line, and takes one byte at a time through stbi__get8, each tested
# against the end of the read buffer and against 0xFF (a marker, or a 0xFF
# data byte followed by a stuffed zero): refilling the 32-bit buffer was an
# eighth of a JPEG decode's instructions, most of them the call itself.
# Now an inline step reads the next four buffered bytes as one big-endian
# word and puts in as many whole bytes as fit, unless one of those is 0xFF;
# then, and near the buffer's end, the byte-at-a-time reader runs as
# before, so the bits decoded do not change.
set(patch_header stb_image.h)
set(patch_original [=[
static void stbi__grow_buffer_unsafe(stbi__jpeg *j)
{
   do {
]=])
set(patch_replacement [=[
static void stbi__grow_buffer_bytes(stbi__jpeg *j);

stbi_inline static void stbi__grow_buffer_unsafe(stbi__jpeg *j)
{
   if (!j->nomore && j->code_bits <= 24 && j->s->img_buffer_end - j->s->img_buffer >= 4) {
      const stbi_uc *p = j->s->img_buffer;
      const stbi__uint32 word = (stbi__uint32) p[0] << 24 | (stbi__uint32) p[1] << 16 |
                                (stbi__uint32) p[2] << 8 | p[3];
      const int fit = (32 - j->code_bits) >> 3; // whole bytes that fit: 1 to 4
      const stbi__uint32 rest = fit == 4 ? 0 : 0xffffffffu >> (8 * fit);
      // a byte of `inverted` is zero where the word holds 0xFF; the bytes
      // that do not fit read as 0x01, never zero
      const stbi__uint32 inverted = (~word & ~rest) | (0x01010101u & rest);
      if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) == 0) {
         j->code_buffer |= (word & ~rest) >> j->code_bits;
         j->code_bits += 8 * fit;
         j->s->img_buffer += fit;
         return;
      }
   }
   stbi__grow_buffer_bytes(j);
}

static void stbi__grow_buffer_bytes(stbi__jpeg *j)
{
   do {
]=])
