/*
 * DirectDraw 7 for the Linux build: software surfaces in the display's RGB format, explicit
 * RGB formats and the FourCC formats YUY2 and YV12; colour fill, nearest-neighbour stretch
 * blits, source colour keys, FourCC-to-RGB conversion, Lock, GetDC, clippers on windows and
 * lost surfaces with Restore. The interfaces are C++ abstract classes with the methods in the
 * order of the Windows vtables; the records, flags and result codes have their Windows values.
 */
#ifndef PAVO_WIN32_DDRAW_H
#define PAVO_WIN32_DDRAW_H

#include <pavo_win32/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ---- */
#define _FACDD 0x876
/* Sets the failure bit and the DirectDraw facility above the code. For example, code 5 gives
   0x88760005 and DDERR_SURFACELOST (450, 0x1C2) gives 0x887601C2. */
#define MAKE_DDHRESULT(code) ((HRESULT)(0x80000000u | ((DWORD)_FACDD << 16) | (DWORD)(code)))

/* Both are success codes under a sign test, so SUCCEEDED holds for DD_FALSE as well as DD_OK. */
#define DD_OK                           S_OK
#define DD_FALSE                        S_FALSE
#define DDERR_ALREADYINITIALIZED        MAKE_DDHRESULT(5)
#define DDERR_CANNOTATTACHSURFACE       MAKE_DDHRESULT(10)
#define DDERR_CANNOTDETACHSURFACE       MAKE_DDHRESULT(20)
#define DDERR_CURRENTLYNOTAVAIL         MAKE_DDHRESULT(40)
#define DDERR_EXCEPTION                 MAKE_DDHRESULT(55)
/* This and the other generic COM codes here lie outside facility 0x876. A check on the facility
   alone does not see them as DirectDraw errors. */
#define DDERR_GENERIC                   E_FAIL
#define DDERR_HEIGHTALIGN               MAKE_DDHRESULT(90)
#define DDERR_INCOMPATIBLEPRIMARY       MAKE_DDHRESULT(95)
#define DDERR_INVALIDCAPS               MAKE_DDHRESULT(100)
#define DDERR_INVALIDCLIPLIST           MAKE_DDHRESULT(110)
#define DDERR_INVALIDMODE               MAKE_DDHRESULT(120)
#define DDERR_INVALIDOBJECT             MAKE_DDHRESULT(130)
#define DDERR_INVALIDPARAMS             E_INVALIDARG
#define DDERR_INVALIDPIXELFORMAT        MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT               MAKE_DDHRESULT(150)
#define DDERR_LOCKEDSURFACES            MAKE_DDHRESULT(160)
#define DDERR_NOCLIPLIST                MAKE_DDHRESULT(205)
#define DDERR_NOCOLORCONVHW             MAKE_DDHRESULT(210)
#define DDERR_NOCOOPERATIVELEVELSET     MAKE_DDHRESULT(212)
#define DDERR_NOCOLORKEY                MAKE_DDHRESULT(215)
#define DDERR_NOCOLORKEYHW              MAKE_DDHRESULT(220)
#define DDERR_NODIRECTDRAWSUPPORT       MAKE_DDHRESULT(222)
#define DDERR_NOEXCLUSIVEMODE           MAKE_DDHRESULT(225)
#define DDERR_NOFLIPHW                  MAKE_DDHRESULT(230)
#define DDERR_NOGDI                     MAKE_DDHRESULT(240)
#define DDERR_NOMIRRORHW                MAKE_DDHRESULT(250)
#define DDERR_NOTFOUND                  MAKE_DDHRESULT(255)
#define DDERR_NOOVERLAYHW               MAKE_DDHRESULT(260)
#define DDERR_NORASTEROPHW              MAKE_DDHRESULT(280)
#define DDERR_NOROTATIONHW              MAKE_DDHRESULT(290)
#define DDERR_NOSTRETCHHW               MAKE_DDHRESULT(310)
#define DDERR_OUTOFCAPS                 MAKE_DDHRESULT(360)
#define DDERR_OUTOFMEMORY               E_OUTOFMEMORY
#define DDERR_OUTOFVIDEOMEMORY          MAKE_DDHRESULT(380)
#define DDERR_PALETTEBUSY               MAKE_DDHRESULT(387)
#define DDERR_COLORKEYNOTSET            MAKE_DDHRESULT(400)
#define DDERR_SURFACEALREADYATTACHED    MAKE_DDHRESULT(410)
#define DDERR_SURFACEALREADYDEPENDENT   MAKE_DDHRESULT(420)
#define DDERR_SURFACEBUSY               MAKE_DDHRESULT(430)
#define DDERR_CANTLOCKSURFACE           MAKE_DDHRESULT(435)
#define DDERR_SURFACEISOBSCURED         MAKE_DDHRESULT(440)
#define DDERR_SURFACELOST               MAKE_DDHRESULT(450)
#define DDERR_SURFACENOTATTACHED        MAKE_DDHRESULT(460)
#define DDERR_TOOBIGHEIGHT              MAKE_DDHRESULT(470)
#define DDERR_TOOBIGSIZE                MAKE_DDHRESULT(480)
#define DDERR_TOOBIGWIDTH               MAKE_DDHRESULT(490)
#define DDERR_UNSUPPORTED               E_NOTIMPL
#define DDERR_UNSUPPORTEDFORMAT         MAKE_DDHRESULT(510)
#define DDERR_UNSUPPORTEDMASK           MAKE_DDHRESULT(520)
#define DDERR_VERTICALBLANKINPROGRESS   MAKE_DDHRESULT(537)
#define DDERR_WASSTILLDRAWING           MAKE_DDHRESULT(540)
#define DDERR_XALIGN                    MAKE_DDHRESULT(560)
#define DDERR_INVALIDDIRECTDRAWGUID     MAKE_DDHRESULT(561)
#define DDERR_DIRECTDRAWALREADYCREATED  MAKE_DDHRESULT(562)
#define DDERR_NODIRECTDRAWHW            MAKE_DDHRESULT(563)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_NOEMULATION               MAKE_DDHRESULT(565)
#define DDERR_REGIONTOOSMALL            MAKE_DDHRESULT(566)
#define DDERR_CLIPPERISUSINGHWND        MAKE_DDHRESULT(567)
#define DDERR_NOCLIPPERATTACHED         MAKE_DDHRESULT(568)
#define DDERR_NOHWND                    MAKE_DDHRESULT(569)
#define DDERR_HWNDSUBCLASSED            MAKE_DDHRESULT(570)
#define DDERR_HWNDALREADYSET            MAKE_DDHRESULT(571)
#define DDERR_NOPALETTEATTACHED         MAKE_DDHRESULT(572)
#define DDERR_NOPALETTEHW               MAKE_DDHRESULT(573)
#define DDERR_BLTFASTCANTCLIP           MAKE_DDHRESULT(574)
#define DDERR_NOBLTHW                   MAKE_DDHRESULT(575)
#define DDERR_NODDROPSHW                MAKE_DDHRESULT(576)
#define DDERR_NOOVERLAYDEST             MAKE_DDHRESULT(578)
#define DDERR_INVALIDPOSITION           MAKE_DDHRESULT(579)
#define DDERR_NOTAOVERLAYSURFACE        MAKE_DDHRESULT(580)
#define DDERR_EXCLUSIVEMODEALREADYSET   MAKE_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE              MAKE_DDHRESULT(582)
#define DDERR_CANTDUPLICATE             MAKE_DDHRESULT(583)
#define DDERR_NOTLOCKED                 MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC              MAKE_DDHRESULT(585)
#define DDERR_NODC                      MAKE_DDHRESULT(586)
#define DDERR_WRONGMODE                 MAKE_DDHRESULT(587)
#define DDERR_IMPLICITLYCREATED         MAKE_DDHRESULT(588)
#define DDERR_NOTPALETTIZED             MAKE_DDHRESULT(589)
#define DDERR_UNSUPPORTEDMODE           MAKE_DDHRESULT(590)
#define DDERR_INVALIDSURFACETYPE        MAKE_DDHRESULT(592)
#define DDERR_DCALREADYCREATED          MAKE_DDHRESULT(620)
/* Written as a literal because its facility is not 0x876, so MAKE_DDHRESULT cannot form it. */
#define DDERR_NOTINITIALIZED            ((HRESULT)0x800401F0)
#ifndef CLASS_E_NOAGGREGATION
/* The guard lets another header define this COM code first without a redefinition. */
#  define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#endif

/* ---- DirectDrawCreateEx device selection ---- */
#define DDCREATE_HARDWAREONLY  1
#define DDCREATE_EMULATIONONLY 2

/* ---- cooperative levels ---- */
#define DDSCL_FULLSCREEN        0x00000001
#define DDSCL_ALLOWREBOOT       0x00000002
#define DDSCL_NOWINDOWCHANGES   0x00000004
#define DDSCL_NORMAL            0x00000008
#define DDSCL_EXCLUSIVE         0x00000010
#define DDSCL_ALLOWMODEX        0x00000040
#define DDSCL_SETFOCUSWINDOW    0x00000080
#define DDSCL_SETDEVICEWINDOW   0x00000100
#define DDSCL_CREATEDEVICEWINDOW 0x00000200
#define DDSCL_MULTITHREADED     0x00000400
#define DDSCL_FPUSETUP          0x00000800
#define DDSCL_FPUPRESERVE       0x00001000

/* ---- surface description flags ---- */
#define DDSD_CAPS            0x00000001
#define DDSD_HEIGHT          0x00000002
#define DDSD_WIDTH           0x00000004
#define DDSD_PITCH           0x00000008
#define DDSD_BACKBUFFERCOUNT 0x00000020
#define DDSD_ZBUFFERBITDEPTH 0x00000040
#define DDSD_ALPHABITDEPTH   0x00000080
#define DDSD_LPSURFACE       0x00000800
#define DDSD_PIXELFORMAT     0x00001000
#define DDSD_CKDESTOVERLAY   0x00002000
#define DDSD_CKDESTBLT       0x00004000
#define DDSD_CKSRCOVERLAY    0x00008000
#define DDSD_CKSRCBLT        0x00010000
#define DDSD_MIPMAPCOUNT     0x00020000
#define DDSD_REFRESHRATE     0x00040000
#define DDSD_LINEARSIZE      0x00080000
#define DDSD_TEXTURESTAGE    0x00100000
#define DDSD_FVF             0x00200000
#define DDSD_SRCVBHANDLE     0x00400000
#define DDSD_DEPTH           0x00800000
#define DDSD_ALL             0x00fff9ee

/* ---- surface capabilities (DDSCAPS2.dwCaps) ---- */
#define DDSCAPS_ALPHA            0x00000002
#define DDSCAPS_BACKBUFFER       0x00000004
#define DDSCAPS_COMPLEX          0x00000008
#define DDSCAPS_FLIP             0x00000010
#define DDSCAPS_FRONTBUFFER      0x00000020
#define DDSCAPS_OFFSCREENPLAIN   0x00000040
#define DDSCAPS_OVERLAY          0x00000080
#define DDSCAPS_PALETTE          0x00000100
#define DDSCAPS_PRIMARYSURFACE   0x00000200
#define DDSCAPS_PRIMARYSURFACELEFT 0x00000400
#define DDSCAPS_SYSTEMMEMORY     0x00000800
#define DDSCAPS_TEXTURE          0x00001000
#define DDSCAPS_3DDEVICE         0x00002000
#define DDSCAPS_VIDEOMEMORY      0x00004000
#define DDSCAPS_VISIBLE          0x00008000
#define DDSCAPS_WRITEONLY        0x00010000
#define DDSCAPS_ZBUFFER          0x00020000
#define DDSCAPS_OWNDC            0x00040000
#define DDSCAPS_LIVEVIDEO        0x00080000
#define DDSCAPS_HWCODEC          0x00100000
#define DDSCAPS_MODEX            0x00200000
#define DDSCAPS_MIPMAP           0x00400000
#define DDSCAPS_ALLOCONLOAD      0x04000000
#define DDSCAPS_VIDEOPORT        0x08000000
#define DDSCAPS_LOCALVIDMEM      0x10000000
#define DDSCAPS_NONLOCALVIDMEM   0x20000000
#define DDSCAPS_STANDARDVGAMODE  0x40000000
#define DDSCAPS_OPTIMIZED        0x80000000

/* ---- pixel format flags ---- */
#define DDPF_ALPHAPIXELS      0x00000001
#define DDPF_ALPHA            0x00000002
#define DDPF_FOURCC           0x00000004
#define DDPF_PALETTEINDEXED4  0x00000008
#define DDPF_PALETTEINDEXEDTO8 0x00000010
#define DDPF_PALETTEINDEXED8  0x00000020
#define DDPF_RGB              0x00000040
#define DDPF_COMPRESSED       0x00000080
#define DDPF_RGBTOYUV         0x00000100
#define DDPF_YUV              0x00000200
#define DDPF_ZBUFFER          0x00000400

/* ---- Blt / BltFast flags ---- */
#define DDBLT_ALPHADEST         0x00000001
#define DDBLT_ALPHASRC          0x00000020
#define DDBLT_ASYNC             0x00000200
/* Fills the destination with DDBLTFX.dwFillColor and takes no source surface. With DDBLT_WAIT
   added, the flags are 0x01000400. */
#define DDBLT_COLORFILL         0x00000400
#define DDBLT_DDFX              0x00000800
#define DDBLT_DDROPS            0x00001000
#define DDBLT_KEYDEST           0x00002000
#define DDBLT_KEYDESTOVERRIDE   0x00004000
#define DDBLT_KEYSRC            0x00008000
#define DDBLT_KEYSRCOVERRIDE    0x00010000
#define DDBLT_ROP               0x00020000
#define DDBLT_ROTATIONANGLE     0x00040000
#define DDBLT_ZBUFFER           0x00080000
#define DDBLT_WAIT              0x01000000
#define DDBLT_DEPTHFILL         0x02000000
#define DDBLT_DONOTWAIT         0x08000000
/* Zero, so it adds nothing when ORed in; it stands for plain copies in BltFast. */
#define DDBLTFAST_NOCOLORKEY    0x00000000
#define DDBLTFAST_SRCCOLORKEY   0x00000001
#define DDBLTFAST_DESTCOLORKEY  0x00000002
#define DDBLTFAST_WAIT          0x00000010
#define DDBLTFAST_DONOTWAIT     0x00000020
/* Flags for GetBltStatus and GetFlipStatus: the first asks whether an operation can start, the
   second whether it has finished. */
#define DDGBS_CANBLT            0x00000001
#define DDGBS_ISBLTDONE         0x00000002
#define DDGFS_CANFLIP           0x00000001
#define DDGFS_ISFLIPDONE        0x00000002

/* ---- Lock flags ---- */
#define DDLOCK_SURFACEMEMORYPTR 0x00000000
#define DDLOCK_WAIT             0x00000001
#define DDLOCK_EVENT            0x00000002
#define DDLOCK_READONLY         0x00000010
#define DDLOCK_WRITEONLY        0x00000020
#define DDLOCK_NOSYSLOCK        0x00000800
#define DDLOCK_NOOVERWRITE      0x00001000
#define DDLOCK_DISCARDCONTENTS  0x00002000
#define DDLOCK_DONOTWAIT        0x00004000

/* ---- colour key flags ---- */
#define DDCKEY_COLORSPACE  0x00000001
#define DDCKEY_DESTBLT     0x00000002
#define DDCKEY_DESTOVERLAY 0x00000004
#define DDCKEY_SRCBLT      0x00000008
#define DDCKEY_SRCOVERLAY  0x00000010

/* ---- records ---- */
typedef struct _DDCOLORKEY {
    /* A single key colour is given with low and high equal. */
    DWORD dwColorSpaceLowValue;   /* raw pixel values, inclusive range */
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

typedef struct _DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    /* One slot with two names; which name applies depends on the kind of surface. */
    union {
        DWORD dwCaps4;
        DWORD dwVolumeDepth;
    };
} DDSCAPS2, *LPDDSCAPS2;

/* Each union gives one 32-bit slot several names. The DDPF_* flags in dwFlags decide which name is
   meaningful, such as dwRBitMask for RGB or dwYBitMask for YUV. */
typedef struct _DDPIXELFORMAT {
    DWORD dwSize;     /* sizeof(DDPIXELFORMAT), 32 */
    DWORD dwFlags;    /* DDPF_* */
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
        DWORD dwPrivateFormatBitCount;
    };
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
        DWORD dwOperations;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwYUVZBitMask;
    };
} DDPIXELFORMAT, *LPDDPIXELFORMAT;

typedef struct _DDSURFACEDESC2 {
    DWORD dwSize;     /* sizeof(DDSURFACEDESC2): 124 on 32-bit Windows, pointer-sized lpSurface here */
    DWORD dwFlags;    /* DDSD_* */
    DWORD dwHeight;
    DWORD dwWidth;
    /* DDSD_PITCH marks lPitch as valid and DDSD_LINEARSIZE marks dwLinearSize; both share the same
       storage. */
    union {
        LONG  lPitch;        /* bytes from one row to the next */
        DWORD dwLinearSize;
    };
    union {
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
        DWORD dwSrcVBHandle;
    };
    DWORD  dwAlphaBitDepth;
    DWORD  dwReserved;
    /* In DirectDraw, Lock fills this together with lPitch. Because it is a pointer, it changes the
       record's size and offsets between 32-bit and 64-bit builds. */
    LPVOID lpSurface;
    union {
        DDCOLORKEY ddckCKDestOverlay;
        DWORD      dwEmptyFaceColor;
    };
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    /* In DirectDraw, DDSD_PIXELFORMAT marks ddpfPixelFormat as valid and DDSD_FVF marks dwFVF;
       both share the same storage. */
    union {
        DDPIXELFORMAT ddpfPixelFormat;
        DWORD         dwFVF;
    };
    DDSCAPS2 ddsCaps;
    DWORD    dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

#ifdef __cplusplus
struct IDirectDrawSurface;
#endif
/* In C this names an incomplete struct, which is enough for the pointer members of DDBLTFX. */
typedef struct IDirectDrawSurface* LPDIRECTDRAWSURFACE;

typedef struct _DDBLTFX {
    DWORD dwSize;                 /* sizeof(DDBLTFX) */
    DWORD dwDDFX;
    DWORD dwROP;                  /* with DDBLT_ROP: SRCCOPY */
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    /* A union is as large as its largest member, so on a 64-bit build these surface pointers widen
       each slot. The offsets of DDBLTFX then differ from 32-bit Windows, and callers should fill
       dwSize with sizeof. */
    union {
        DWORD dwZDestConst;
        LPDIRECTDRAWSURFACE lpDDSZBufferDest;
    };
    DWORD dwZSrcConstBitDepth;
    union {
        DWORD dwZSrcConst;
        LPDIRECTDRAWSURFACE lpDDSZBufferSrc;
    };
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    union {
        DWORD dwAlphaDestConst;
        LPDIRECTDRAWSURFACE lpDDSAlphaDest;
    };
    DWORD dwAlphaSrcConstBitDepth;
    union {
        DWORD dwAlphaSrcConst;
        LPDIRECTDRAWSURFACE lpDDSAlphaSrc;
    };
    union {
        /* Also used by DDBLT_DEPTHFILL under the dwFillDepth name, since the members share
           storage. */
        DWORD dwFillColor;        /* with DDBLT_COLORFILL: the raw pixel value */
        DWORD dwFillDepth;
        DWORD dwFillPixel;
        LPDIRECTDRAWSURFACE lpDDSPattern;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;   /* with DDBLT_KEYSRCOVERRIDE */
} DDBLTFX, *LPDDBLTFX;

/* Records named by methods that this layer does not implement (those methods answer
   DDERR_UNSUPPORTED); pointers to them keep the method signatures of Windows. */
typedef struct _DDCAPS_DX7* LPDDCAPS;
typedef struct _DDDEVICEIDENTIFIER2* LPDDDEVICEIDENTIFIER2;
typedef struct _DDBLTBATCH* LPDDBLTBATCH;
typedef struct _DDOVERLAYFX* LPDDOVERLAYFX;
typedef struct tagPALETTEENTRY* LPPALETTEENTRY;
typedef struct _RGNDATA* LPRGNDATA;

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus

/* The COM base interface (shared with the other DirectX headers of this layer). */
#ifndef PAVO_WIN32_IUNKNOWN_DEFINED
#define PAVO_WIN32_IUNKNOWN_DEFINED
#ifndef STDMETHODCALLTYPE
#  define STDMETHODCALLTYPE
#endif
extern "C" PAVO_WIN32_API const IID IID_IUnknown;
/* The defining guard above makes this the only definition when several DirectX headers of this
   layer are included together. */
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
protected:
    /* A protected, non-virtual destructor stops code outside the object from deleting it through
       an interface pointer, so its lifetime can end only through Release. */
    ~IUnknown() {}
};
typedef IUnknown* LPUNKNOWN;
#endif

/* IDirectDraw and IDirectDrawPalette stay incomplete in this header, so parameters of those types
   can pass only as pointers. */
struct IDirectDraw;
struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

/* Callbacks get a description or surface for each item and the caller's context pointer. Under
   DirectDraw rules, returning DDENUMRET_CANCEL stops the enumeration. */
typedef HRESULT (WINAPI* LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2, LPVOID);
typedef HRESULT (WINAPI* LPDDENUMSURFACESCALLBACK7)(LPDIRECTDRAWSURFACE7, LPDDSURFACEDESC2, LPVOID);

/* Interface identifiers passed to QueryInterface and DirectDrawCreateEx to ask for these
   interfaces. */
extern "C" PAVO_WIN32_API const IID IID_IDirectDraw7;
extern "C" PAVO_WIN32_API const IID IID_IDirectDrawSurface7;
extern "C" PAVO_WIN32_API const IID IID_IDirectDrawClipper;

/* A clipper is tied to a window with SetHWnd; GetHWnd returns that window. */
struct IDirectDrawClipper : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClipList(LPRECT lpRect, LPRGNDATA lpClipList, LPDWORD lpdwSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHWnd(HWND* lphWnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsClipListChanged(BOOL* lpbChanged) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipList(LPRGNDATA lpClipList, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) = 0;
protected:
    ~IDirectDrawClipper() {}
};

/* Pure virtual methods declared in this order give the vtable slot order. Reordering or adding
   methods in the middle would shift every later slot. */
struct IDirectDraw7 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER* lplpDDClipper, IUnknown* pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE* lplpDDPalette, IUnknown* pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7* lplpDDSurface, IUnknown* pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE7 lpDDSurface, LPDIRECTDRAWSURFACE7* lplpDupDDSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlipToGDISurface() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE7* lplpGDIDDSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD lpdwFrequency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD lpdwScanLine) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(BOOL* lpbIsInVB) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(GUID* lpGUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDisplayMode() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE7* pSurf) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() = 0;
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 pDDDI, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE StartModeTest(LPSIZE pModes, DWORD dwNumModes, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE EvaluateMode(DWORD dwFlags, DWORD* pTimeout) = 0;
protected:
    ~IDirectDraw7() {}
};

/* A surface adds its methods to the three IUnknown slots in the same fixed order, and later slots
   depend on it. */
struct IDirectDrawSurface7 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT lpRect) = 0;
    /* Null rectangles mean the whole surface. A destination rectangle larger or smaller than the
       source rectangle causes stretching. */
    virtual HRESULT STDMETHODCALLTYPE Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx) = 0;
    virtual HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags) = 0;
    /* Copies at a fixed point with no stretching. dwTrans takes the DDBLTFAST_* flags, including
       the colour-key choice. */
    virtual HRESULT STDMETHODCALLTYPE BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpfnCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE7* lplpDDAttachedSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 lpDDSCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* lplpDDClipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) = 0;
    /* In DirectDraw, each GetDC must be paired with ReleaseDC on the same surface before the
       surface is used in other ways. */
    virtual HRESULT STDMETHODCALLTYPE GetDC(HDC* lphDC) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG lplX, LPLONG lplY) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE* lplpDDPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    /* In DirectDraw, each successful Lock is followed by Unlock. The description passed in
       receives lpSurface and lPitch for the locked area. */
    virtual HRESULT STDMETHODCALLTYPE Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hDC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG lX, LONG lY) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE lpDDPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPRECT lpSurfaceData) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE7 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSReference) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* lplpDD) = 0;
    virtual HRESULT STDMETHODCALLTYPE PageLock(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE PageUnlock(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSurfaceDesc(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPriority(DWORD prio) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD prio) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLOD(DWORD lod) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD lod) = 0;
protected:
    ~IDirectDrawSurface7() {}
};

/* Declared only for C++ callers, because the interfaces it hands out are C++ classes. The created
   object is written to lplpDD as the interface asked for by iid. */
extern "C" PAVO_WIN32_API HRESULT WINAPI DirectDrawCreateEx(GUID* lpGuid, LPVOID* lplpDD, REFIID iid, IUnknown* pUnkOuter);

#endif /* __cplusplus */

#endif /* PAVO_WIN32_DDRAW_H */
