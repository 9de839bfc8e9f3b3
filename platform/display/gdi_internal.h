// What GDI needs from the surface that a device context draws on, and how DirectDraw makes and
// ends such device contexts.
#ifndef PAVO_PLATFORM_DISPLAY_GDI_INTERNAL_H
#define PAVO_PLATFORM_DISPLAY_GDI_INTERNAL_H

#include "display.h"

namespace pavo::display {

struct SurfaceBits {
    BYTE* bits;
    int width;
    int height;
    int pitch;
    Format format;
};

// The pixels behind a device context. Bits() is asked before every drawing call, so a surface
// that became lost, or a screen whose mode changed, is simply not drawn on.
class DcTarget {
public:
    virtual bool Bits(SurfaceBits* out) = 0;
    virtual void Drawn() {}                 // called after drawing (the screen tells its backend)
protected:
    ~DcTarget() {}
};

HDC CreateTargetDc(DcTarget* target);
void DestroyTargetDc(HDC hdc);

}  // namespace pavo::display

#endif
