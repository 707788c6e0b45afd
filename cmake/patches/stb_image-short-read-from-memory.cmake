# A read that runs past the end of the data (stbi__getn) copied what the file
# still held when reading a file, and nothing when reading memory; decoders
# that go on after a short read (a truncated raw TGA row) then decoded the
# same bytes into different pixels from a file and from memory. Memory now
# gives what it holds, as a file does, and ends there.
set(patch_header stb_image.h)
set(patch_original [=[
   if (s->img_buffer+n <= s->img_buffer_end) {
      memcpy(buffer, s->img_buffer, n);
      s->img_buffer += n;
      return 1;
   } else
      return 0;
}
]=])
set(patch_replacement [=[
   if (s->img_buffer+n <= s->img_buffer_end) {
      memcpy(buffer, s->img_buffer, n);
      s->img_buffer += n;
      return 1;
   } else {
      // what there is, then the end, as a file's reader gives it
      if (s->img_buffer < s->img_buffer_end)
         memcpy(buffer, s->img_buffer, (size_t) (s->img_buffer_end - s->img_buffer));
      s->img_buffer = s->img_buffer_end;
      return 0;
   }
}
]=])
