// CVideoDecoder: the video decoder embedded in every media object. One decoding context per
// codec family (H.264, MPEG-4 family through the base class, JPEG, PENTA).
#ifndef PAVO_VIDEO_DECODE_VIDEO_DECODER_H
#define PAVO_VIDEO_DECODE_VIDEO_DECODER_H

#include "video/decode/main_concept_dec.h"

class CVideoDecoder : public CMainConceptDec {
public:
    CVideoDecoder();
    ~CVideoDecoder() override;

    // Decode mode 0, 1 or 2; stored only.
    void SetDecodeMode(LONG nMode) { m_nDecodeMode = nMode; }

    // Output pixel format of the MPEG-4 family path; a new format closes the base streams.
    void SetOutputFormat(DWORD dwFourCC);

    // The open step of a media key 1 reset: nothing to do, the contexts open on their first
    // key frame.
    int Open() { return 0; }

    // Picture initialisation of the H.264 stream: nothing to do.
    void InitH264Image() {}

    // Decodes a JPEG or Motion-JPEG payload into a locked surface (*ppSurface, described by
    // pddsd) at the size in *pnWidth x *pnHeight; 16-bit surfaces go through pWork. On success
    // the cells hold the size drawn and 0 is returned; on failure they are zeroed and -1 is
    // returned after a line of debugger output.
    int DecodeJpeg(const BYTE* pPayload, DWORD nLength, LPVOID* ppSurface, LONG* pnImageLength,
                   LONG* pnWidth, LONG* pnHeight, const DDSURFACEDESC2* pddsd, BYTE* pWork,
                   LONG nWorkSize);

    // Closes every decoding context.
    void Close();

    // Deblocking mode handed to the H.264 stream at its next decode.
    void SetDeblockingMode(DWORD nMode);
    DWORD GetDeblockingMode() const { return m_nDeblockingMode; }

    LONG m_nDecodeMode;
    DWORD m_nLastWidth, m_nLastHeight;
    DWORD m_PentaParams[11];
    DWORD m_PentaInput[5];
    DWORD m_PentaSizes[7];
    DWORD m_dwPentaFormat;
    DWORD m_hPenta;
    LONG m_nZoomWidth, m_nZoomHeight;
    LONG m_nDstWidth, m_nDstHeight;
    LONG* m_pXIndex;
    LONG* m_pYIndex;
    void* m_decH264;
    LONG m_nH264Deinterlace;
    PictureDesc m_H264Picture;
    DWORD m_nDeblockingMode;
    DWORD m_bDeblockingChanged;
};

#endif
