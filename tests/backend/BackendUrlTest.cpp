/*
 * Checks the string rules behind backend addresses: how a configured base is taken over, how a
 * path is joined to it, when a base counts as secure and how one value is escaped for a path. The
 * functions are called directly with literal values, with no server involved. The base is kept as
 * given, blanks and slashes included, and the join adds nothing between the two parts but refuses
 * dot segments and text that does not parse. A missing base shows up in the log and as an empty
 * string, so those tests capture the log as well.
 */
#include "net/BackendUrl.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {
// Says what the build lacks in this platform's terms: a build setting, no bundle file.
const QString fatalLine = QStringLiteral("[Pendro] FATAL: this build has no backend URL (it was configured without "
                                         "PENDRO_BACKEND_URL); backend requests will fail");
} // namespace

TEST(BackendBaseUrl, AConfiguredValueIsTakenAsItStands)
{
    for (const QString& value : {QStringLiteral("https://api.example.com"), QStringLiteral("https://api.example.com/"),
                                 QStringLiteral(" https://x "), QStringLiteral("http://plain")}) {
        LogCapture log(QtDebugMsg);
        EXPECT_EQ(backendBaseURLFrom(value), value);
        EXPECT_FALSE(log.contains(fatalLine));
    }
}

TEST(BackendBaseUrl, AMissingValueLogsTheFatalLineOnEveryCall)
{
    LogCapture log(QtCriticalMsg);
    // In Qt a null QString equals an empty one, so this comparison accepts either as the result.
    EXPECT_EQ(backendBaseURLFrom(QString()), QString());
    EXPECT_EQ(backendBaseURLFrom(QString()), QString());
    // filter matches substrings, so the line counts even with other text around it. Two calls must
    // leave two lines, which rules out a warning given once per process.
    EXPECT_EQ(log.lines().filter(fatalLine).size(), 2);
}

TEST(BackendUrl, PathIsAppendedWithoutAddingOrRemovingSlashes)
{
    struct Case
    {
        QString base, path;
        std::optional<QString> url;
    };
    // An empty optional means the join is refused. Dots are judged by whole decoded segments: ".."
    // and "%2E%2E" are refused, while "a..b" is an ordinary name.
    const Case cases[] = {
        {"https://api.example.com", "/sync/pull", "https://api.example.com/sync/pull"},
        {"https://api.example.com/", "/sync/pull", "https://api.example.com//sync/pull"},
        {"https://api.example.com/v1", "/tasks", "https://api.example.com/v1/tasks"},
        {"https://api.example.com", "/sync/pull?from=2024-03-01&to=2024-03-07",
         "https://api.example.com/sync/pull?from=2024-03-01&to=2024-03-07"},
        {"", "/voice/parse", "/voice/parse"}, // parses, and later fails for want of a host
        {"not a url", "/auth/otp/send", std::nullopt},
        {"https://api.example.com", "/tasks/..", std::nullopt},
        {"https://api.example.com", "/tasks/%2E%2E", std::nullopt}, // QUrl decodes it to ".."
        {"https://api.example.com", "/tasks/./x", std::nullopt},
        {"https://api.example.com", "/tasks/a..b", "https://api.example.com/tasks/a..b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.base + c.path).toStdString());
        const auto url = backendUrl(c.base, c.path);
        // Must end the test on a mismatch: the comparison below dereferences c.url after testing
        // url alone.
        ASSERT_EQ(url.has_value(), c.url.has_value());
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.url);
        }
    }
}

TEST(BackendUrl, OnlyHttpsBaseUrlsAreSecure)
{
    EXPECT_TRUE(isSecureBaseUrl(QStringLiteral("https://api.example.com")));
    EXPECT_FALSE(isSecureBaseUrl(QStringLiteral("http://api.example.com")));
    // The check reads the raw text, so capitals or a leading blank make it fail, although URL
    // schemes are case-insensitive.
    EXPECT_FALSE(isSecureBaseUrl(QStringLiteral("HTTPS://api.example.com")));
    EXPECT_FALSE(isSecureBaseUrl(QStringLiteral(" https://api.example.com")));
    EXPECT_FALSE(isSecureBaseUrl(QString()));
}

TEST(BackendUrl, PathSegmentEncodesEverythingButUnreservedCharacters)
{
    // A percent sign is escaped too, so a value that is already encoded would be encoded twice.
    // Characters outside ASCII are escaped as UTF-8 bytes: é is C3 A9 and becomes %C3%A9.
    const std::pair<QString, QString> cases[] = {
        {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"a/b", "a%2Fb"},
        {"a?b#c", "a%3Fb%23c"},
        {"with space", "with%20space"},
        {"100%", "100%25"},
        {"x_y.z~", "x_y.z~"},
        {QStringLiteral("caf\u00e9"), "caf%C3%A9"},
    };
    for (const auto& [value, encoded] : cases)
        EXPECT_EQ(pathSegment(value), encoded) << value.toStdString();
}
