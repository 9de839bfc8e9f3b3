// Frame intake: media frame records of any content pushed into a media object, as a host
// would push what arrives from the network. The first bytes choose the media type and how the
// record's length fields relate to the bytes that follow.
#include "include/pavo.h"

#include "interface/module.h"
#include "media/media.h"

#include <pavo_win32/testing.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Host : IMediaHost {
    HWND hWnd = NULL;
    int nMediaType = ZORP_MTYPE_LIVE;
    PAVO_HWND GetWndHandle() override { return hWnd; }
    int GetInitValue() override { return 0; }
    int GetMediaType() override { return nMediaType; }
    int QueryHasPicture() override { return 1; }
    int QueryNoPicture() override { return 0; }
    int GetSurfaceType() override { return 0; }
};

HWND g_hParent = NULL;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("PAVO_REGISTRY", "/nonexistent/pavo-fuzz.reg", 1);
    ModuleAttach(NULL);
    Pavo_InitMedia();
    g_hParent = CreateWindowExA(0, "static", "parent", WS_VISIBLE, 0, 0, 640, 480, NULL, NULL, NULL, NULL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Host host;
    host.hWnd = CreateWindowExA(0, "static", "tile", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, g_hParent, NULL,
                                NULL, NULL);
    host.nMediaType = (data[0] & 1) ? ZORP_MTYPE_LIVE : ZORP_MTYPE_SEARCH_NET;
    PAVO_MEDIA h = Pavo_GetMedia(&host, g_hParent);

    // The rest is a sequence of records: a 296-byte header and then as many payload bytes as
    // its nDataLen says, cut to what the input holds (the record claims no more than it has).
    size_t pos = 1;
    while (pos < size) {
        const size_t take = size - pos;
        std::vector<uint8_t> record(sizeof(PAVO_VIDEO_FRAME), 0);
        std::memcpy(record.data(), data + pos, take < record.size() ? take : record.size());
        pos += take < record.size() ? take : record.size();
        auto* header = reinterpret_cast<PAVO_VIDEO_FRAME*>(record.data());
        const size_t payload = header->nDataLen <= size - pos ? header->nDataLen : size - pos;
        header->nDataLen = static_cast<uint32_t>(payload);
        record.insert(record.end(), data + pos, data + pos + payload);
        pos += payload;
        Pavo_PushVideoData(h, record.data());
        // A control code between records, as hosts send them.
        Pavo_PushVideoData(h, reinterpret_cast<const void*>(static_cast<uintptr_t>(header->nFrameNo % 10)));
    }
    intptr_t snapshot = Pavo_GetMediaLong(h, PAVO_KEY_SNAPSHOT);
    Pavo_SetMediaLong(h, PAVO_KEY_SNAPSHOT, snapshot);
    Pavo_ReleaseMedia(h);
    DestroyWindow(host.hWnd);
    return 0;
}
