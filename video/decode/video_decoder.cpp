#include "video/decode/video_decoder.h"

#include <cstdlib>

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
    std::free(m_pXIndex);
    std::free(m_pYIndex);
}

void CVideoDecoder::SetOutputFormat(DWORD dwFourCC)
{
    if (dwFourCC != m_dwOutFormat)
        CloseStreams();
    m_dwOutFormat = dwFourCC;
}

void CVideoDecoder::Close()
{
    CloseStreams();
}

void CVideoDecoder::SetDeblockingMode(DWORD nMode)
{
    m_nDeblockingMode = nMode;
    m_bDeblockingChanged = 1;
}
