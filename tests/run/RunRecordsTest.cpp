// What a run keeps beside the item marks: each item's record and the shared site pause.

#include "RunFakes.h"

#include "store/RunProtocol.h"

#include <gtest/gtest.h>

namespace quorrel::test {
namespace {

TEST(RunRecords, BelongToTheirRunAndLeaveTheMarksAlone) {
    RunRig rig;
    RunProtocol &p = *rig.protocol;
    p.markPending("album-1_1");
    const ItemRecord cut{ItemOutcome::Cut, 120, 4, 3, 95};
    p.setItemRecord("album-1_1", cut);
    EXPECT_EQ(p.itemRecord("album-1_1"), cut);
    EXPECT_FALSE(p.isDone("album-1_1")); // the record is no mark
    EXPECT_EQ(p.itemRecord("album-1_2"), std::nullopt);

    // A pause only ever grows: a shorter one written later does not cut another copy's short.
    p.pauseSiteUntil(2000);
    p.pauseSiteUntil(1000);
    EXPECT_EQ(p.sitePausedUntil(), 2000);

    // Records go with their run; the pause outlasts it, as the site does not care which run asks.
    p.resetRun();
    EXPECT_EQ(p.itemRecord("album-1_1"), std::nullopt);
    EXPECT_EQ(p.sitePausedUntil(), 2000);
}

} // namespace
} // namespace quorrel::test
