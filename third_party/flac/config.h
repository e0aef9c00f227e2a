/* Written for the Windows cross build (x86_64-w64-mingw32), in place of the
   header that libFLAC's configure step generates: plain C code paths (no
   assembly, no intrinsics), no Ogg FLAC. */
#define CPU_IS_BIG_ENDIAN 0
#define CPU_IS_LITTLE_ENDIAN 1
#define ENABLE_64_BIT_WORDS 0
#define FLAC__HAS_OGG 0
#define FLAC__HAS_X86INTRIN 0
#define FLAC__HAS_NEONINTRIN 0
#define FLAC__HAS_A64NEONINTRIN 0
#define FLAC__NO_ASM 1
#define HAVE_LROUND 1
#define HAVE_FSEEKO 1
#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_BSWAP16 1
#define HAVE_BSWAP32 1
#define PACKAGE_VERSION "1.4.2"
#define VERSION "1.4.2"
