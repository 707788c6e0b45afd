# JPEG output through stb_image_write's write buffer, part 2: the buffered
# entropy-coded bytes (stb_image_write-jpeg-buffered-bits) go out before the
# end-of-image marker, which is written straight to the callback.
set(patch_header stb_image_write.h)
set(patch_original [=[
   // EOI
   stbiw__putc(s, 0xFF);
   stbiw__putc(s, 0xD9);
]=])
set(patch_replacement [=[
   // EOI
   stbiw__write_flush(s);
   stbiw__putc(s, 0xFF);
   stbiw__putc(s, 0xD9);
]=])
