// The WBMP decoder, through the picture object as the program uses it.
#include "fuzz/imagecodec/picture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzPicture(data, size, PICTURE_FORMAT_WBMP);
}
