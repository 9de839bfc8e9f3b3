#include "video/decode/main_concept_dec.h"

#include <cstdlib>
#include <cstring>

CMainConceptDec::CMainConceptDec()
    : m_nSource(0), m_pDec(nullptr), m_decMpg4(nullptr), m_Picture(), m_nWidth(0), m_nHeight(0),
      m_nKind(0), m_dwOutFormat(FOURCC_BGRA), m_pBuffer(nullptr), m_nBufferSize(0),
      m_nDeinterlace(0), m_bOpen(0), m_bPicturePending(0), m_bResetSent(0), m_bKeySeen(0),
      m_pfnOpenH264(nullptr), m_pfnOpenMpeg4(nullptr), m_nSurfaceType(0)
{
}

CMainConceptDec::~CMainConceptDec()
{
    CloseStreams();
}

void CMainConceptDec::CloseStreams()
{
    // The MPEG-4 stream comes with the outside-library binding; until it is opened there is
    // only the picture buffer to free.
    m_decMpg4 = nullptr;
    m_pDec = nullptr;
    m_nSource = 0;
    m_nKind = 0;
    m_bOpen = 0;
    m_bPicturePending = 0;
    m_bResetSent = 0;
    m_bKeySeen = 0;
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
}
