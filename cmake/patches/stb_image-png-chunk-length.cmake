# PNG: a chunk holds at most 2^31 - 1 bytes. stb_image read the length as an
# unsigned 32-bit number and skipped a longer ancillary chunk with a count
# that turned negative: the decoder then went on at the end of the data (in
# memory) or at whatever stood 128 bytes into a file, and reported, if
# anything, a chunk type made of stray bytes. Such a chunk is refused, with a
# reason that says so.
set(patch_header stb_image.h)
set(patch_original [=[
   for (;;) {
      stbi__pngchunk c = stbi__get_chunk_header(s);
      switch (c.type) {
]=])
set(patch_replacement [=[
   for (;;) {
      stbi__pngchunk c = stbi__get_chunk_header(s);
      // no chunk is longer than 2^31 - 1 bytes; a longer one cannot be skipped
      if (c.length > 0x7FFFFFFFu) return stbi__err("chunk too large", "Corrupt PNG");
      switch (c.type) {
]=])
