// Telling a page from its markup. Input: the page kind expected (a byte), whether the load failed
// (a byte), the HTTP error status (two bytes), then the markup. Besides not crashing, a page is
// recognised only when it loaded without an error status, an error status always gives a fault
// that carries it, and every fault has its reason.

#include "FuzzInput.h"
#include "text/PageMarkup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace quorrel;
    using quorrel::fuzz::Check;
    fuzz::FuzzInput in(data, size);
    const auto expected = static_cast<SitePage>(in.byte() % 7);
    const bool loadFailed = (in.byte() & 1) != 0;
    int status = in.byte();
    status = status * 256 + in.byte();
    if (status > 999)
        status = 0;
    const PageCheck check = CheckPage(expected, loadFailed, status, in.rest());

    if (check.recognised())
        Check(!loadFailed && status == 0, "a page that failed or came with an error status was recognised");
    if (loadFailed && status == 0)
        Check(check.fault == PageFault::NoAnswer, "a load without an answer was not told as such");
    if (status != 0)
        Check(check.status == status && check.fault != PageFault::Markup && check.fault != PageFault::ErrorPage &&
                  check.fault != PageFault::NoAnswer,
              "an error status was lost");
    if (status == 429)
        Check(check.fault == PageFault::TooManyRequests, "429 was not told as too many requests");
    if (!check.recognised())
        Check(!FaultReason(check).empty(), "a fault without a reason");
    Check(!PageName(expected).empty(), "a page without a name");
    return 0;
}
