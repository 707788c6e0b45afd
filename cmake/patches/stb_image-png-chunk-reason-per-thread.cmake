# PNG: the reason given for an unknown critical chunk ("XXXX PNG chunk not
# known", with the chunk's type in place of XXXX) is written into a static
# buffer ("not threadsafe", says stb). The library decodes on many threads at
# once, and a reason is read back after the decode, so one thread's reason
# could be overwritten by another's, and the write itself is a data race.
# The buffer is per thread, as stb_image's failure reason itself is.
set(patch_header stb_image.h)
set(patch_original [=[
               // not threadsafe
               static char invalid_chunk[] = "XXXX PNG chunk not known";
]=])
set(patch_replacement [=[
               // one buffer per thread, as stbi__g_failure_reason
               #ifdef STBI_THREAD_LOCAL
               static STBI_THREAD_LOCAL char invalid_chunk[] = "XXXX PNG chunk not known";
               #else
               static char invalid_chunk[] = "XXXX PNG chunk not known";
               #endif
]=])
