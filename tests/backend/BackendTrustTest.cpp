// A build's extra certificate authority (PENDRO_BACKEND_CA): its backend is trusted
// with it, and with nothing less than a valid chain.
#include "net/BackendTrust.h"
#include "net/HttpRequest.h"

#include "support/BackendTestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Goes through sendRequest with no credentials, so env.ctx.tls is the setting that decides between
// an answer and a failure in the tests below.
HttpResult getHealth(BackendTestEnv& env)
{
    HttpRequest r;
    r.method = "GET";
    r.url = *env.ctx.url(QStringLiteral("/health"));
    return finish(sendRequest(env.ctx, r));
}

// The QFile is local, so its destructor closes it and flushes the bytes before the caller can use
// the returned path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(BackendTrust, TheNamedAuthorityIsTrustedBesideTheSystems)
{
    BackendTestEnv env;
    QTemporaryDir dir;
    const auto tls = backendTlsFrom(writeFile(dir, QStringLiteral("ca.pem"), env.backend.certificates().caPem));
    ASSERT_TRUE(tls);
    // The count shows that the authority is added and replaces none: with 140 system authorities
    // the configuration must hold 141.
    EXPECT_EQ(tls->caCertificates().size(), QSslConfiguration::systemCaCertificates().size() + 1)
        << "the system's authorities stay";
    env.ctx.tls = tls;
    const HttpResult answer = getHealth(env);
    ASSERT_TRUE(answer) << answer.error().description.toStdString();
    EXPECT_EQ(answer->status, 200);
}

TEST(BackendTrust, WithoutItTheBackendIsRefused)
{
    BackendTestEnv env;
    QTemporaryDir dir;
    // Another authority, an empty setting and a file without a certificate trust nothing more.
    const auto other = backendTlsFrom(writeFile(dir, QStringLiteral("other.pem"), TestCertificates::create().caPem));
    // A well-formed but unrelated authority does yield a configuration, so the first round of the
    // loop fails on the chain and not on a missing setting.
    ASSERT_TRUE(other);
    EXPECT_FALSE(backendTlsFrom(QString()));
    EXPECT_FALSE(backendTlsFrom(writeFile(dir, QStringLiteral("junk.pem"), "not a certificate")));
    EXPECT_FALSE(backendTlsFrom(dir.filePath(QStringLiteral("missing.pem"))));
    // The second value is an empty optional, which is what the three refused settings above yield.
    // Both rounds must end in a transport error, without an HTTP status.
    for (const std::optional<QSslConfiguration>& tls : {other, std::optional<QSslConfiguration>()}) {
        env.ctx.tls = tls;
        const HttpResult answer = getHealth(env);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, RequestError::Kind::Transport);
    }
}

} // namespace
