// CMainConceptDec: the binding to the outside H.264 and MPEG-4 decoder libraries, and the
// MPEG-4 stream of a video decoder.
#ifndef PAVO_VIDEO_DECODE_MAIN_CONCEPT_DEC_H
#define PAVO_VIDEO_DECODE_MAIN_CONCEPT_DEC_H

#include "common/win32.h"
#include "video/decode/picture.h"

class CMainConceptDec {
public:
    CMainConceptDec();
    virtual ~CMainConceptDec();

    CMainConceptDec(const CMainConceptDec&) = delete;
    CMainConceptDec& operator=(const CMainConceptDec&) = delete;

    // Releases every stream and frees the stream's picture buffer.
    void CloseStreams();

    DWORD m_nSource;            // source code the MPEG-4 stream was opened for; 0 when closed
    void* m_pDec;               // the stream in use; null when closed
    void* m_decMpg4;            // the MPEG-4 stream (owned); null when closed
    PictureDesc m_Picture;      // the descriptor handed to the MPEG-4 stream
    DWORD m_nWidth, m_nHeight;  // picture size the stream is opened for
    LONG m_nKind;               // 4 while an MPEG-4 stream is open
    DWORD m_dwOutFormat;        // output pixel format (FourCC); "BGRA" at construction
    BYTE* m_pBuffer;            // the stream's own output picture (owned)
    LONG m_nBufferSize;
    LONG m_nDeinterlace;        // deinterlace switch last sent to the stream
    DWORD m_bOpen;
    DWORD m_bPicturePending;
    DWORD m_bResetSent;
    DWORD m_bKeySeen;
    void* m_pfnOpenH264;        // "open_h264in_Video_stream"
    void* m_pfnOpenMpeg4;       // "open_mpeg4in_Video_stream"

    // Surface type of the channel (0 display RGB, 1 YUY2, 2 YV12), set by the media object.
    LONG m_nSurfaceType;
};

#endif
