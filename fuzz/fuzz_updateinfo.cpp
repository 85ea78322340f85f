// The update server's information file: any bytes give either nothing or a
// newer-version offer with a number, a download address and at most 50 notes.
#include "FuzzCommon.h"
#include "update/UpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto info = UpdateInfo::Parse(FuzzBytes(data, size));
    if (!info) return 0;
    FUZZ_CHECK(info->number > 0);
    FUZZ_CHECK(!info->url.isEmpty());
    FUZZ_CHECK(!info->version.isEmpty());
    FUZZ_CHECK(info->notes.size() <= 50);
    FUZZ_CHECK(info->isNewerThan(0));
    return 0;
}
