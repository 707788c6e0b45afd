# JPEG shrink-on-load, 10 of 10: the JPEG loader takes the reduction
# (stbi__jpeg_load_scaled; stbi_load's path passes 0, full size), and
# stbi_load_from_file_scaled sends a file that stb_image's JPEG test accepts
# to it. Any other file goes the way of stbi_load_from_file, so the decoder
# chosen is the one stbi_load would choose (every format tested before JPEG
# needs first bytes that a JPEG cannot have). As there, the file is left
# just after the image and a vertical flip set for loading applies. The
# choice itself (stbi__load_scaled) takes any started context, so that the
# library decodes images held in memory the same way.
set(patch_header stb_image.h)
set(patch_original [=[
static void *stbi__jpeg_load(stbi__context *s, int *x, int *y, int *comp, int req_comp, stbi__result_info *ri)
{
   unsigned char* result;
   stbi__jpeg* j = (stbi__jpeg*) stbi__malloc(sizeof(stbi__jpeg));
   if (!j) return stbi__errpuc("outofmem", "Out of memory");
   memset(j, 0, sizeof(stbi__jpeg));
   STBI_NOTUSED(ri);
   j->s = s;
   stbi__setup_jpeg(j);
   result = load_jpeg_image(j, x,y,comp,req_comp);
   STBI_FREE(j);
   return result;
}
]=])
set(patch_replacement [=[
static stbi_uc *stbi__jpeg_load_scaled(stbi__context *s, int *x, int *y, int *comp, int req_comp, int scale_shift)
{
   unsigned char* result;
   stbi__jpeg* j = (stbi__jpeg*) stbi__malloc(sizeof(stbi__jpeg));
   if (!j) return stbi__errpuc("outofmem", "Out of memory");
   memset(j, 0, sizeof(stbi__jpeg));
   j->s = s;
   j->scale_shift = scale_shift;
   stbi__setup_jpeg(j);
   result = load_jpeg_image(j, x,y,comp,req_comp);
   STBI_FREE(j);
   return result;
}

static void *stbi__jpeg_load(stbi__context *s, int *x, int *y, int *comp, int req_comp, stbi__result_info *ri)
{
   STBI_NOTUSED(ri);
   return stbi__jpeg_load_scaled(s, x, y, comp, req_comp, 0);
}

// Loads from any started context (a file or memory) at 1/scale.
static stbi_uc *stbi__load_scaled(stbi__context *s, int *x, int *y, int *comp, int req_comp, int scale)
{
   unsigned char *result;
   int shift = scale == 1 ? 0 : scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : -1;
   if (shift < 0) return stbi__errpuc("bad scale", "Scale must be 1, 2, 4 or 8");
   if (shift > 0 && stbi__jpeg_test(s)) {
      result = stbi__jpeg_load_scaled(s, x, y, comp, req_comp, shift);
      if (result && stbi__vertically_flip_on_load)
         stbi__vertical_flip(result, *x, *y, req_comp ? req_comp : *comp);
   } else {
      result = stbi__load_and_postprocess_8bit(s,x,y,comp,req_comp);
   }
   return result;
}

#ifndef STBI_NO_STDIO
STBIDEF stbi_uc *stbi_load_from_file_scaled(FILE *f, int *x, int *y, int *comp, int req_comp, int scale)
{
   unsigned char *result;
   stbi__context s;
   stbi__start_file(&s,f);
   result = stbi__load_scaled(&s, x, y, comp, req_comp, scale);
   if (result) {
      // need to 'unget' all the characters in the IO buffer
      fseek(f, - (int) (s.img_buffer_end - s.img_buffer), SEEK_CUR);
   }
   return result;
}
#endif
]=])
