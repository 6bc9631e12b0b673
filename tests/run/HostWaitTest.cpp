// How long a run on a shared store waits for worker hosts: only a host that serves it, or items
// that move, keep it waiting; a host alive for another run or with workers that die at their
// start does not. Told once a minute, given up at the bound, with what each host is doing.

#include "run/HostWait.h"
#include "text/Cp1251.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorrel {
namespace {

const QString kRun = QStringLiteral("run-1");

HostBeat host(const char *name, const QString &run, int workers, const char *problem = "") {
    return {QString::fromUtf8(name), run, workers, QString::fromUtf8(problem)};
}

struct WaitCase {
    const char *name;
    std::vector<HostBeat> hosts;
    bool waitsWithoutEnd;
    const char *saysOfHosts; // UTF-8, in the lines and the reason
};

class HostWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HostWaitTest, GivesUpAtTheBoundUnlessAHostServesTheRun) {
    const WaitCase &c = GetParam();
    HostWait wait;
    constexpr int kBoundSec = 150;
    std::vector<QString> lines;
    bool gaveUp = false;
    int gaveUpAt = -1;
    for (int second = 0; second <= 200 && !gaveUp; ++second) {
        const HostWait::Look look = wait.look(c.hosts, kRun, false, 5000 + second * 1000LL, kBoundSec);
        if (!look.line.empty())
            lines.push_back(FromCp1251(look.line));
        gaveUp = look.giveUp;
        gaveUpAt = second;
    }
    if (c.waitsWithoutEnd) {
        EXPECT_FALSE(gaveUp);
        EXPECT_TRUE(lines.empty());
        return;
    }
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(gaveUpAt, kBoundSec);
    // Once a minute while it waits, then the line that it gives up.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("уже 1 мин; жду до 150 с (--wait-hosts)"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("уже 2 мин"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("за 150 с (--wait-hosts): сбор завершается")))
        << lines[2].toStdString();
    const QString reason = FromCp1251(wait.notReachedReason(kBoundSec));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("ни один рабочий узел не взял элемент за 150 с")))
        << reason.toStdString();
    for (const QString &said : {lines[0], lines[2], reason})
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.saysOfHosts))) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostWaitTest,
    ::testing::Values(
        WaitCase{"Serving", {host("a", kRun, 2)}, true, ""},
        WaitCase{
            "ServingBesideOneForAnotherRun", {host("a", QStringLiteral("run-0"), 2), host("b", kRun, 1)}, true, ""},
        WaitCase{"NoHost", {}, false, "Ни одного рабочего узла (quorrel serve) в общем хранилище нет."},
        WaitCase{"ForAnotherRun", {host("a", QStringLiteral("run-0"), 2)}, false, "a - занят другим сбором"},
        // It names the run while its workers start, but they end at once: no serving.
        WaitCase{"WorkersEndAtTheirStart",
                 {host("a", QStringLiteral("run-0"), 2), host("b", kRun, 1, "поток не смог войти на сайт: вход")},
                 false,
                 "a - занят другим сбором; b - поток не смог войти на сайт: вход"},
        WaitCase{"IdleWithoutWorkers", {host("a", kRun, 0)}, false, "a - ждет сборов"}),
    [](const auto &paramInfo) { return std::string(paramInfo.param.name); });

TEST(HostWait, MovingItemsOrAWorkerOfItsOwnStartTheWaitAgain) {
    HostWait wait;
    const std::vector<HostBeat> none;
    qint64 now = 0;
    const auto idleFor = [&](int seconds, bool moved = false) {
        HostWait::Look look;
        for (int i = 0; i < seconds && !look.giveUp; ++i)
            look = wait.look(none, kRun, moved, now += 1000, 60);
        return look.giveUp;
    };
    EXPECT_FALSE(idleFor(50));
    EXPECT_FALSE(idleFor(1, true)); // an item finished or is held
    EXPECT_FALSE(idleFor(50));
    wait.reset(); // a worker of its own ran meanwhile
    EXPECT_FALSE(idleFor(50));
    EXPECT_TRUE(idleFor(20));
}

TEST(HostWait, SpansInWholeMinutesOrSeconds) {
    EXPECT_EQ(FromCp1251(WaitSpanText(600)), QStringLiteral("10 мин"));
    EXPECT_EQ(FromCp1251(WaitSpanText(20)), QStringLiteral("20 с"));
    EXPECT_EQ(FromCp1251(WaitSpanText(90)), QStringLiteral("90 с"));
}

} // namespace
} // namespace quorrel
