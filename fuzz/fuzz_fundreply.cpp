// The fund server's XML replies: any bytes are accepted whole or refused
// with a reason; no entity is expanded, nothing read beyond the limit.
#include "FuzzCommon.h"
#include "funds/FundReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const auto date = ParseListDateReply(bytes);
    FUZZ_CHECK(date.ok ? date.value.size() == 10 : !date.error.isEmpty());
    const auto nav = ParseNavReply(bytes);
    FUZZ_CHECK(nav.ok || !nav.error.isEmpty());
    const auto details = ParseFundDetailReply(bytes);
    FUZZ_CHECK(details.ok || !details.error.isEmpty());
    if (details.ok)
        for (const TRFundDetail &d : details.value) FUZZ_CHECK(d.NetDate.size() <= 10);
    return 0;
}
