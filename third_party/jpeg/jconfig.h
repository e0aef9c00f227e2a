/* Written for the Windows cross build (x86_64-w64-mingw32), in place of the
   header that libjpeg-turbo's CMake step generates from jconfig.h.in, with the
   settings of Debian's build: the libjpeg 6.2 interface, arithmetic coding,
   in-memory source and destination, no SIMD. */
#define JPEG_LIB_VERSION  62
#define LIBJPEG_TURBO_VERSION  2.1.5
#define LIBJPEG_TURBO_VERSION_NUMBER  2001005
#define C_ARITH_CODING_SUPPORTED 1
#define D_ARITH_CODING_SUPPORTED 1
#define MEM_SRCDST_SUPPORTED 1
#define BITS_IN_JSAMPLE  8
