# JPEG output through stb_image_write's 64-byte write buffer. The JPEG
# encoder handed each byte of its entropy-coded data to the write callback
# on its own (one fwrite call a byte for a file), about 3% of a batch of
# small JPEG reductions. The bytes now collect in the context's buffer,
# which the BMP and TGA writers already use, and are flushed before the
# end-of-image marker; the file's bytes do not change.
set(patch_header stb_image_write.h)
set(patch_original [=[
      unsigned char c = (bitBuf >> 16) & 255;
      stbiw__putc(s, c);
      if(c == 255) {
         stbiw__putc(s, 0);
      }
]=])
set(patch_replacement [=[
      unsigned char c = (bitBuf >> 16) & 255;
      stbiw__write1(s, c);
      if(c == 255) {
         stbiw__write1(s, 0);
      }
]=])
