// "quorrel check": the real program against the demo site. On the plain site every page and
// value is found (status 0); each change of the site's markup or answers is named with what is
// missing (status 1); a bad command line is status 2 and a refused sign-in status 3.

#include "WholeRunRig.h"

#include "support/DemoSite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorrel::test {
namespace {

constexpr int kCheckTimeoutMs = 120000;

// A small community: one portion of each list, so that a check takes seconds.
const QStringList kSite{"--albums", "2", "--topics",  "2", "--comments",         "4",
                        "--posts",  "4", "--portion", "5", "--portion-delay-ms", "50"};

QString Group(const QJsonObject &catalogue) {
    return catalogue.value(QStringLiteral("group")).toObject().value(QStringLiteral("name")).toString();
}

QJsonArray Items(const QJsonObject &catalogue, const char *kind) {
    return catalogue.value(QLatin1String(kind)).toArray();
}

QString ProfilePath(const QString &authorId) {
    bool numeric = false;
    authorId.toInt(&numeric);
    return numeric ? QStringLiteral("id") + authorId : authorId;
}

struct CheckOutcome {
    int status = -1;
    QString output;
    QString errors;
};

CheckOutcome RunCheck(const QStringList &siteOptions, const QStringList &extra = {},
                      const QString &password = QString()) {
    CheckOutcome outcome;
    WholeRun run(siteOptions);
    std::string why;
    EXPECT_TRUE(run.ready(why)) << why;
    if (!why.empty())
        return outcome;
    MainSettings settings = run.defaultSettings();
    run.writeSettings(settings);
    run.keepOutput();
    if (!password.isEmpty())
        run.setEnvironment(QStringLiteral("QUORREL_PASSWORD"), password);
    const QStringList arguments = QStringList{QStringLiteral("check"), Group(run.catalogue()),
                                              QStringLiteral("--login"), QString::fromLatin1(settings.login.c_str())} +
                                  extra;
    EXPECT_TRUE(run.startWith(arguments));
    outcome.status = run.waitForExit(kCheckTimeoutMs);
    outcome.output = run.mainOutput();
    outcome.errors = run.mainErrors();
    // Nothing of the check lands in the output folder the settings name, nor anywhere of the run's.
    EXPECT_TRUE(QDir(run.outFolder()).entryList(QDir::Files).isEmpty());
    return outcome;
}

// The same community (the same seed) as the check will see: its first album, first topic and
// the profiles of the first album's commenters.
QJsonObject Catalogue() {
    DemoSite probe(kSite);
    EXPECT_TRUE(probe.isRunning()) << probe.error().toStdString();
    return QJsonDocument::fromJson(probe.catalogue()).object();
}

TEST(WholeRunCheck, ThePlainSiteHasEveryValue) {
    const QJsonObject catalogue = Catalogue();
    const QString album = Items(catalogue, "albums").at(0).toObject().value(QStringLiteral("item")).toString();
    const QString topic = Items(catalogue, "topics").at(0).toObject().value(QStringLiteral("item")).toString();
    const CheckOutcome outcome = RunCheck(kSite);
    EXPECT_EQ(outcome.status, 0) << outcome.output.toStdString() << outcome.errors.toStdString();
    const QString &out = outcome.output;
    EXPECT_TRUE(out.contains(QStringLiteral("страница сообщества %1: найдена\n").arg(Group(catalogue))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("комментарии к фотографиям альбома %1: найдена, записей 4\n").arg(album)))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("страница обсуждения %1: найдена, записей 4\n").arg(topic)))
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral(": найдено (4 из 4)\n")), 10) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(": найден, город: найден\n"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral(": нет"))) << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("Проверка пройдена: все найдено.\n"))) << out.toStdString();
}

// Each change of the site makes the check fail, and its line names what is missing.
TEST(WholeRunCheck, AChangedSiteIsNamed) {
    const QJsonObject catalogue = Catalogue();
    const QJsonObject firstAlbum = Items(catalogue, "albums").at(0).toObject();
    const QString album = firstAlbum.value(QStringLiteral("item")).toString();
    const QString topic = Items(catalogue, "topics").at(0).toObject().value(QStringLiteral("item")).toString();
    QStringList profileCaptchas;
    for (const QJsonValue &comment : firstAlbum.value(QStringLiteral("comments")).toArray())
        profileCaptchas << QStringLiteral("--fail")
                        << ProfilePath(comment.toObject().value(QStringLiteral("authorId")).toString()) +
                               QStringLiteral(":captcha");
    struct Case {
        const char *name;
        QStringList switches;
        QString missing; // a line of the output, from its start
    };
    const Case cases[] = {
        {"redesign",
         {"--fail", Group(catalogue) + ":redesign"},
         QStringLiteral("страница сообщества %1: не найдена, ").arg(Group(catalogue))},
        {"driftfields",
         {"--fail", album + ":driftfields"},
         QStringLiteral("  дата: нет (0 из 4), маркер <SPAN class=fl_l>")},
        {"driftentries",
         {"--fail", topic + ":driftentries"},
         QStringLiteral("страница обсуждения %1: не прочитана, ").arg(topic)},
        {"captcha", profileCaptchas, QStringLiteral("профиль ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CheckOutcome outcome = RunCheck(kSite + c.switches);
        EXPECT_EQ(outcome.status, 1) << outcome.output.toStdString() << outcome.errors.toStdString();
        EXPECT_TRUE(outcome.output.contains(QLatin1Char('\n') + c.missing) || outcome.output.startsWith(c.missing))
            << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("Проверка не пройдена: не найдено ")))
            << outcome.output.toStdString();
    }
}

TEST(WholeRunCheck, ABadCommandLineOrARefusedSignInStopsIt) {
    EXPECT_EQ(RunCheck(kSite, {QStringLiteral("--out")}).status, 2);
    const CheckOutcome refused = RunCheck(kSite, {}, QStringLiteral("wrong"));
    EXPECT_EQ(refused.status, 3) << refused.output.toStdString() << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Сайт не принял вход"))) << refused.errors.toStdString();
    EXPECT_TRUE(refused.output.isEmpty()) << refused.output.toStdString();
}

} // namespace
} // namespace quorrel::test
