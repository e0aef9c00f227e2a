/* Written for the Windows cross build (x86_64-w64-mingw32), in place of the
   header that libjpeg-turbo's CMake step generates from jconfigint.h.in. */
#define BUILD  "tessaran"
#undef inline
#define INLINE  __inline__ __attribute__((always_inline))
#define THREAD_LOCAL  __thread
#define PACKAGE_NAME  "libjpeg-turbo"
#define VERSION  "2.1.5"
#define SIZEOF_SIZE_T  8
/* no HAVE_BUILTIN_CTZL: unsigned long is narrower than size_t on 64-bit Windows */

#if defined(__has_attribute)
#if __has_attribute(fallthrough)
#define FALLTHROUGH  __attribute__((fallthrough));
#else
#define FALLTHROUGH
#endif
#else
#define FALLTHROUGH
#endif
