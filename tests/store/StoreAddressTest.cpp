// The store address as users write it: what is taken, with what defaults, and what is refused,
// above all a password, which must never sit on a command line or in a settings file.

#include "store/StoreAddress.h"
#include "text/Cp1251.h"
#include "text/Error.h"

#include <gtest/gtest.h>

using namespace quorrel;

namespace {

TEST(StoreAddress, ReadsUserHostPortDatabaseAndOptions) {
    const struct {
        const char *text;
        const char *user, *host;
        int port;
        const char *database, *sslMode;
        int timeout;
        const char *display;
    } cases[] = {
        {"postgresql://ann@db.lan:6543/quorrel", "ann", "db.lan", 6543, "quorrel", "prefer", 10,
         "postgresql://ann@db.lan:6543/quorrel"},
        {"postgres://ann@db.lan/quorrel", "ann", "db.lan", 5432, "quorrel", "prefer", 10,
         "postgresql://ann@db.lan:5432/quorrel"},
        {" postgresql://ann@10.0.0.5:5432/runs?sslmode=verify-full&connect_timeout=3 ", "ann", "10.0.0.5", 5432, "runs",
         "verify-full", 3, "postgresql://ann@10.0.0.5:5432/runs"},
        {"postgresql://ann@[::1]:5433/q?sslmode=disable", "ann", "::1", 5433, "q", "disable", 10,
         "postgresql://ann@[::1]:5433/q"},
        {"postgresql://ann%40corp@db/my%20db", "ann@corp", "db", 5432, "my db", "prefer", 10,
         "postgresql://ann%40corp@db:5432/my%20db"},
    };
    for (const auto &c : cases) {
        // All rows share one loop body, so the trace names the address in any failing expectation.
        SCOPED_TRACE(c.text);
        // The third row is wrapped in spaces that must not reach any parsed field.
        const StoreAddress address = ParseStoreAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(address.user, QString::fromUtf8(c.user));
        EXPECT_EQ(address.host, QString::fromUtf8(c.host));
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.database, QString::fromUtf8(c.database));
        EXPECT_EQ(address.sslMode, QString::fromUtf8(c.sslMode));
        EXPECT_EQ(address.connectTimeout, c.timeout);
        EXPECT_EQ(address.display(), QString::fromUtf8(c.display));
    }
}

// Every row must throw Error. The password rows include an empty password after the colon and a
// password given as a query option, and a password is refused even when an unknown option follows
// it.
TEST(StoreAddress, RefusesWhatCannotBeUsedAndNeverRepeatsAPassword) {
    const struct {
        const char *text;
        const char *says; // UTF-8, part of the message
    } cases[] = {
        {"postgresql://ann:s3cret-pw@db/quorrel", "пароль в адресе не допускается"},
        {"postgresql://ann:@db/quorrel", "пароль в адресе не допускается"},
        {"postgresql://ann:s3cret-pw@db/quorrel?foo=1", "пароль в адресе не допускается"},
        {"postgresql://ann@db/quorrel?password=s3cret-pw", "пароль в адресе не допускается"},
        {"mysql://ann@db/quorrel", "postgresql://"},
        {"db.lan/quorrel", "postgresql://"},
        {"postgresql://db.lan/quorrel", "не указан пользователь"},
        {"postgresql://ann@/quorrel", "не указан сервер"},
        {"postgresql://ann@db.lan", "не указана база данных"},
        {"postgresql://ann@db.lan/", "не указана база данных"},
        {"postgresql://ann@db.lan/a/b", "\"/\""},
        {"postgresql://ann@db.lan:port/q", "порт"},
        {"postgresql://ann@db.lan:70000/q", "порт"},
        {"postgresql://ann@db.lan:0/q", "порт"},
        {"postgresql://ann@db.lan:/q", "не указан порт"},
        {"postgresql://ann@db.lan/q?sslmode=maybe", "sslmode"},
        {"postgresql://ann@db.lan/q?connect_timeout=-1", "connect_timeout"},
        {"postgresql://ann@db.lan/q?application_name=x", "неизвестный параметр"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseStoreAddress(QString::fromUtf8(c.text));
            // Reached only when the address was accepted, which every row here must prevent.
            ADD_FAILURE() << "taken";
        } catch (const Error &error) {
            // Error holds its text in CP1251, so it is converted before it is compared with the
            // UTF-8 phrases.
            const QString message = FromCp1251(error.what());
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
            // This is checked for every row, not only the password rows, so no refusal may repeat
            // the secret.
            EXPECT_FALSE(message.contains(QStringLiteral("s3cret-pw"))) << message.toStdString();
        }
    }
}

TEST(StoreAddress, GivesTheDriverItsOptions) {
    const StoreAddress address = ParseStoreAddress(
        QStringLiteral("postgresql://a@h/d?sslmode=require&connect_timeout=4"));
    // The options come back as key=value pairs joined by ";", sslmode before connect_timeout, with
    // the values the address gave.
    EXPECT_EQ(address.connectOptions(), QStringLiteral("sslmode=require;connect_timeout=4"));
}

} // namespace
