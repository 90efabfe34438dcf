/*
 * Builds a certificate authority and a server certificate with OpenSSL and hands them to Qt as PEM
 * text. create() makes the authority first, because the server certificate takes its issuer name,
 * key identifier and signature from it. shared() keeps one set for the process, while
 * loadOrCreate() keeps one in a folder between runs. The authority's key leaves with neither, so a
 * new server certificate needs a new authority too.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// The free function is part of the type, so the deleter holds no state. It must return void, which
// is why Bio uses BIO_free_all and not BIO_free, which returns int.
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;
using Bio = Owned<BIO, BIO_free_all>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// `cert` needs its public key before this runs, as "hash" is computed from it; "keyid:always"
// copies the issuer's key identifier, so the issuer must already carry one.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, at the end of the list for -1, so the original is still freed
    // here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa)
{
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear (0xff becomes 0x7f) the serial's DER form fits 16 bytes, with no zero
    // byte put in front.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate signs itself, so its own subject, filled in above, becomes
    // the issuer name; that order matters.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (isCa) {
        // "pathlen:0" lets this authority sign server certificates but no further authority.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last, since the signature covers all the fields set above. X509_sign returns
    // the signature's length, or 0 when it fails.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

QByteArray pemOf(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the bytes are copied out before `bio` is freed.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, n);
}

QByteArray pemOf(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, n);
}

bool writePrivate(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The permissions are narrowed before any byte is written; commit() then puts the finished
    // file in place of the old one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    return file.commit();
}

} // namespace

TestCertificates TestCertificates::create()
{
    Key caKey = makeKey();
    Cert ca = makeCertificate(caKey.get(), "Pendro test CA", nullptr, nullptr, true);
    Key serverKey = makeKey();
    Cert server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    return {pemOf(ca.get()), pemOf(server.get()), pemOf(serverKey.get())};
}

const TestCertificates& TestCertificates::shared()
{
    static const TestCertificates certificates = create();
    return certificates;
}

TestCertificates TestCertificates::loadOrCreate(const QString& folder)
{
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ca = folder + QStringLiteral("/ca.pem");
    const QString cert = folder + QStringLiteral("/server-cert.pem");
    const QString key = folder + QStringLiteral("/server-key.pem");
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    TestCertificates loaded{read(ca), read(cert), read(key)};
    // The set is reused whole or replaced whole. A certificate needs more than a day left, so one
    // made for thirty days is replaced once 29 have passed.
    if (!loaded.caPem.isEmpty() && !loaded.serverCertificatePem.isEmpty() && !loaded.serverKeyPem.isEmpty()
        && !QSslCertificate(loaded.serverCertificatePem).isNull()
        && QSslCertificate(loaded.serverCertificatePem).expiryDate() > QDateTime::currentDateTimeUtc().addDays(1))
        return loaded;
    TestCertificates made = create();
    writePrivate(ca, made.caPem);
    writePrivate(cert, made.serverCertificatePem);
    writePrivate(key, made.serverKeyPem);
    return made;
}

QSslCertificate TestCertificates::caCertificate() const
{
    return QSslCertificate(caPem, QSsl::Pem);
}

QSslConfiguration TestCertificates::clientConfiguration() const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the default list, so the system's authorities no longer count.
    tls.setCaCertificates({caCertificate()});
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}
