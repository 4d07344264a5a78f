#include "framework/wire/WireIds.h"

const unsigned char kGameServerKey[16] = {0x9e, 0x4c, 0x21, 0xb7, 0xd0, 0x5a, 0x3f, 0x86,
                                          0xc1, 0xe7, 0x04, 0x2b, 0x9d, 0x6a, 0x58, 0xf3};
const unsigned char kHallLinkKey[16] = {0x47, 0xb1, 0xe0, 0x9c, 0x3d, 0x6f, 0x25, 0xa8,
                                        0xe2, 0xc0, 0x59, 0x4b, 0xf7, 0xa1, 0xd3, 0x6e};

int FrameworkRequestTimeout(int requestId) {
    switch (requestId) {
        case GR_ASK_LEAVE:
        case GR_QUERY_PLAYING:
            return 5;
        case GR_ENTER_GAME:
            return 30;
        case GR_CHECK_VERSION:
            return 15;
        default:
            return 10;
    }
}
