/* pavo.h as a C host includes it: it must compile as C, with the record layouts asserted by
 * the header itself. */
#include "include/pavo.h"

int PavoHeaderCompilesAsC(void)
{
    PAVO_VIDEO_FRAME video = {0};
    PAVO_IV_RULE_BLOCK rules = {0};
    video.nCodecType = PAVO_VIDEO_H264;
    rules.bEnable = 1;
    return (int)(video.nCodecType + (uint32_t)rules.bEnable + (uint32_t)sizeof(PAVO_AUDIO_FRAME));
}
