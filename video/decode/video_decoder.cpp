/*
 * Implements the CVideoDecoder members that are not inline: construction with zeroed fields,
 * teardown, output format and deblocking changes, and JPEG decoding into a locked surface. Before
 * its first decode in the process, the JPEG path sets up its decoder once from a registry value.
 */
#include "video/decode/video_decoder.h"

#include "interface/settings.h"

#include "video/decode/jpeg/jpeg.h"
#include "video/decode/jpeg/jpeg_surface.h"

#include <cstdlib>
#include <mutex>

namespace {

// The JPEG decoder's processor class, from "USECPU" under its own registry key (-1 when the
// value is absent or outside 0..6, which lets the decoder detect the processor).
const char kJpegKey[] = "Software\\Intel Corporation\\PLSuite\\IJLib";

LONG ReadJpegUseCpu()
{
    // The 0xFFFFFFFF default used when the value is absent is above 6, so it becomes -1, as does
    // any value from 7 up.
    const DWORD dwValue = ReadRegistryDword(kJpegKey, "USECPU", 0xFFFFFFFFu);
    return dwValue <= 6 ? static_cast<LONG>(dwValue) : -1;
}

// The routines are chosen once per process, before the first JPEG is read.
void ConfigureJpegOnce()
{
    static std::once_flag once;
    // call_once makes concurrent first callers wait until JpegConfigure has run exactly once.
    std::call_once(once, [] { JpegConfigure(ReadJpegUseCpu()); });
}

}  // namespace

// m_hPenta starts nonzero; PentaCommand refuses handle 0.
CVideoDecoder::CVideoDecoder()
    : m_nDecodeMode(0), m_nLastWidth(0), m_nLastHeight(0), m_PentaParams(), m_PentaInput(),
      m_PentaSizes(), m_dwPentaFormat(0), m_hPenta(1), m_nZoomWidth(0), m_nZoomHeight(0),
      m_nDstWidth(0), m_nDstHeight(0), m_pXIndex(nullptr), m_pYIndex(nullptr), m_decH264(nullptr),
      m_nH264Deinterlace(0), m_H264Picture(), m_nDeblockingMode(0), m_bDeblockingChanged(0)
{
}

CVideoDecoder::~CVideoDecoder()
{
    Close();
    // Freeing a null index array is a no-op, so a decoder that never scaled tears down cleanly.
    std::free(m_pXIndex);
    std::free(m_pYIndex);
}

void CVideoDecoder::SetOutputFormat(DWORD dwFourCC)
{
    // Setting the format already in use leaves the streams open.
    if (dwFourCC != m_dwOutFormat)
        CloseStreams();
    m_dwOutFormat = dwFourCC;
}

int CVideoDecoder::DecodeJpeg(const BYTE* pPayload, DWORD nLength, LPVOID* ppSurface, LONG* pnImageLength,
                              LONG* pnWidth, LONG* pnHeight, const DDSURFACEDESC2* pddsd, BYTE* pWork,
                              LONG nWorkSize)
{
    ConfigureJpegOnce();
    const DDPIXELFORMAT& pf = pddsd->ddpfPixelFormat;
    const JpegSurfaceDesc surface = {static_cast<uint8_t*>(*ppSurface), static_cast<int32_t>(pddsd->lPitch),
                                     pddsd->dwWidth, pddsd->dwHeight,
                                     JpegSurfaceFourCC(pf.dwFlags, pf.dwRGBBitCount, pf.dwRBitMask)};
    uint32_t nWidth = static_cast<uint32_t>(*pnWidth);
    uint32_t nHeight = static_cast<uint32_t>(*pnHeight);
    // A zero or negative work size is passed as 0.
    if (!DecodeFromJPEGBuffer(pPayload, nLength, &surface, &nWidth, &nHeight, pWork,
                              nWorkSize > 0 ? static_cast<uint32_t>(nWorkSize) : 0)) {
        OutputDebugStringA("CVideoDecoder::DecodeJpeg() - DecodeFromJPEGBuffer() failed\n");
        *pnImageLength = 0;
        *pnWidth = 0;
        *pnHeight = 0;
        // *pnImageLength is zeroed only here; on success it is left as the caller set it.
        return -1;
    }
    *pnWidth = static_cast<LONG>(nWidth);
    *pnHeight = static_cast<LONG>(nHeight);
    return 0;
}

void CVideoDecoder::Close()
{
    CloseStreams();
}

void CVideoDecoder::SetDeblockingMode(DWORD nMode)
{
    m_nDeblockingMode = nMode;
    // The flag is raised even when the same mode is set again.
    m_bDeblockingChanged = 1;
}
