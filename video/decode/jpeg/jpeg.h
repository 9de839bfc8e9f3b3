// Baseline sequential JPEG decoder (ITU-T T.81, Huffman coding, 8-bit samples, JFIF colour).
//
// The caller owns a JPEG_IO_PROPERTIES record: it zeroes it, calls JpegInit, fills the input and
// output fields, calls JpegRead(record, JPEG_READ_WHOLE_IMAGE) and finally JpegFree (also after a
// failed JpegInit). The decoder makes no platform call; the processor class that picks the inner
// routines is given to JpegConfigure by the engine (which reads it from the registry).
#ifndef PAVO_VIDEO_DECODE_JPEG_JPEG_H
#define PAVO_VIDEO_DECODE_JPEG_JPEG_H

#include <stdint.h>

// Result codes (JpegErrorString gives their texts).
enum {
    JPEG_ROI_OK = 2,
    JPEG_INTERRUPT_OK = 1,
    JPEG_OK = 0,
    JPEG_EXCEPTION_DETECTED = -1,
    JPEG_INVALID_ENCODER = -2,
    JPEG_UNSUPPORTED_SUBSAMPLING = -3,
    JPEG_UNSUPPORTED_BYTES_PER_PIXEL = -4,
    JPEG_MEMORY_ERROR = -5,
    JPEG_BAD_HUFFMAN_TABLE = -6,
    JPEG_BAD_QUANT_TABLE = -7,
    JPEG_INVALID_JPEG_PROPERTIES = -8,
    JPEG_ERR_FILECLOSE = -9,
    JPEG_INVALID_FILENAME = -10,
    JPEG_ERROR_EOF = -11,
    JPEG_PROG_NOT_SUPPORTED = -12,
    JPEG_ERR_NOT_JPEG = -13,
    JPEG_ERR_COMP = -14,
    JPEG_ERR_SOF = -15,
    JPEG_ERR_DNL = -16,
    JPEG_ERR_NO_HUF = -17,
    JPEG_ERR_NO_QUAN = -18,
    JPEG_ERR_NO_FRAME = -19,
    JPEG_ERR_MULT_FRAME = -20,
    JPEG_ERR_DATA = -21,
    JPEG_ERR_NO_IMAGE = -22,
    JPEG_FILE_ERROR = -23,
    JPEG_INTERNAL_ERROR = -24,
    JPEG_BAD_RST_MARKER = -25,
    JPEG_THUMBNAIL_DIB_TOO_SMALL = -26,
    JPEG_THUMBNAIL_DIB_WRONG_COLOR = -27,
    JPEG_BUFFER_TOO_SMALL = -28,
    JPEG_UNSUPPORTED_FRAME = -29,
    JPEG_ERR_COM_BUFFER = -30,
    JPEG_RESERVED = -99,
};

// Request codes of JpegRead. Only the whole-image read from memory is implemented; any other
// request answers JPEG_PROG_NOT_SUPPORTED.
enum { JPEG_READ_WHOLE_IMAGE = 3 };

// Colour codes (nOutColor, nJpegColor).
enum { JPEG_COLOR_RGB = 1, JPEG_COLOR_BGR = 2, JPEG_COLOR_YCBCR = 3, JPEG_COLOR_GRAY = 4 };

// Subsampling codes (nJpegSubsampling; nOutSubsampling accepts only JPEG_SUBSAMPLING_NONE).
enum {
    JPEG_SUBSAMPLING_NONE = 0,   // 4:4:4, or a single component
    JPEG_SUBSAMPLING_420 = 1,    // chroma halved across and down
    JPEG_SUBSAMPLING_422 = 2,    // chroma halved across
    JPEG_SUBSAMPLING_440 = 3,    // chroma halved down
    JPEG_SUBSAMPLING_411 = 4,    // chroma quartered across
    JPEG_SUBSAMPLING_OTHER = 5,  // any other integral sampling
};

// The decoder's own part of the record. Its layout is private to the decoder; callers never read
// it. Copies of the public settings are kept here so that a read with bUseInner set reuses the
// settings of the previous read.
struct JPEG_PROPERTIES {
    uint32_t nRequest;            // request code of the current or last JpegRead
    uint32_t nSettings[21];       // copies of the public fields (addresses stored separately)
    uint8_t* pOut;
    const char* szInFile;
    const uint8_t* pIn;
    void* pContext;               // working context, allocated by JpegInit
    int16_t* pBlock;              // 64-coefficient block, allocated by JpegInit
    uint8_t reserved[19988 - 4 - 84 - 5 * 4];
};

// The record the caller owns (20,072 bytes in the 32-bit build), zeroed before first use.
struct JPEG_IO_PROPERTIES {
    uint32_t bUseInner;           // 0: take the settings below; else reuse the inner copies
    uint8_t* pOut;                // output pixels, top row first
    uint32_t nOutWidth;           // output width in pixels
    int32_t nOutHeight;           // output height in pixels (must be positive)
    uint32_t nOutPadBytes;        // bytes after each output row, left untouched
    uint32_t nOutChannels;        // output bytes per pixel; 3
    uint32_t nOutColor;           // JPEG_COLOR_BGR
    uint32_t nOutSubsampling;     // JPEG_SUBSAMPLING_NONE
    const char* szInFile;         // null: memory input
    const uint8_t* pIn;           // input JPEG bytes
    uint32_t nInSize;             // input length in bytes
    uint32_t nJpegWidth;          // picture width, from the frame header
    uint32_t nJpegHeight;         // picture height, from the frame header
    uint32_t nJpegChannels;       // components in the picture
    uint32_t nJpegColor;          // JPEG_COLOR_YCBCR or JPEG_COLOR_GRAY
    uint32_t nJpegSubsampling;    // JPEG_SUBSAMPLING_*
    uint32_t nThumbWidth;         // thumbnail width (not used)
    uint32_t nThumbHeight;        // thumbnail height (not used)
    uint32_t bColorConvert;       // 1: convert to the output colour order
    uint32_t bUpsample;           // 1: upsample chroma
    uint32_t nQuality;            // encoding quality (not used for decoding)
    JPEG_PROPERTIES inner;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(JPEG_IO_PROPERTIES) == 20072, "JPEG_IO_PROPERTIES is 20,072 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Sets the public defaults and allocates the working memory: 0, or JPEG_MEMORY_ERROR.
int JpegInit(JPEG_IO_PROPERTIES* props);
// Runs one request; JPEG_READ_WHOLE_IMAGE decodes pIn/nInSize into pOut.
int JpegRead(JPEG_IO_PROPERTIES* props, int request);
// Releases what JpegInit allocated; safe on a record whose JpegInit failed, and twice.
int JpegFree(JPEG_IO_PROPERTIES* props);
// Constant text of a result code.
const char* JpegErrorString(int code);

// Processor facts from CPUID, as the processor-class rule uses them.
struct JpegCpuInfo {
    uint32_t nFamily;   // CPUID leaf 1 base family (bits 8..11)
    int bMmx, bSse, bSse2, bAvx2;   // bAvx2 includes the operating system's YMM state support
};

// CPUID facts of the running processor (all zero where CPUID does not exist).
JpegCpuInfo JpegDetectCpu(void);

// The processor class: nUseCpu when it is 0..6 (the registry's "USECPU" value; pass -1 when
// the value is absent), otherwise detected from the CPUID facts.
int JpegProcessorClass(int32_t nUseCpu, const JpegCpuInfo* cpu);

// Chooses the inner routines for the whole process from the "USECPU" value (-1 when absent).
// Only the first call, or the first JpegInit, chooses; later calls change nothing. Returns the
// processor class in force.
int JpegConfigure(int32_t nUseCpu);

// Name of the routine set in force ("portable", "sse2", "avx2"), choosing it if needed.
const char* JpegRoutineSetName(void);

#ifdef __cplusplus
}
#endif

#endif
