# A skip whose count does not fit an int (a PNG chunk, a PSD section or a BMP
# offset that claims 2 GiB or more) means the rest of the data: stb_image
# moves an image in memory to its end, but for a file it only moved past the
# 128 bytes it had buffered, and the decoder went on reading the file from
# there, taking whatever stood at that offset for the next chunk or section.
# The same bytes so decoded one way from a file and another from memory, and
# a crafted file could hide an image behind such a claim. The file's reader
# now ends there too: no more bytes are read, as in memory.
set(patch_header stb_image.h)
set(patch_original [=[
   if (n < 0) {
      s->img_buffer = s->img_buffer_end;
      return;
   }
]=])
set(patch_replacement [=[
   if (n < 0) {
      s->img_buffer = s->img_buffer_end;
      // a file's reader ends here too, as an image in memory does
      s->io.read = NULL;
      s->read_from_callbacks = 0;
      return;
   }
]=])
