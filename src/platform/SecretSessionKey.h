#pragma once

#include <QByteArray>

#include <optional>

// The key of an encrypted Secret Service session ("dh-ietf1024-sha256-aes128-cbc-pkcs7"):
// a Diffie-Hellman exchange in the 1024-bit group of RFC 2409, HKDF-SHA256 of the
// shared value to an AES-128 key, secrets sent as AES-128-CBC with PKCS#7 padding,
// a fresh IV each. Keeps secrets off the bus in clear, where a bus monitor would
// log them.
class SecretSessionKey
{
public:
    static constexpr const char* algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    struct Sealed
    {
        QByteArray iv;
        QByteArray data;
    };

    SecretSessionKey(); // a fresh key pair; publicKey() is empty if none could be made
    ~SecretSessionKey();
    SecretSessionKey(const SecretSessionKey&) = delete;
    SecretSessionKey& operator=(const SecretSessionKey&) = delete;

    QByteArray publicKey() const { return m_public; } // big-endian
    // Derives the session key from the peer's public key; false when that key is
    // not one of the group's (0, 1, p-1 or out of range).
    bool agree(const QByteArray& peerPublicKey);
    bool agreed() const { return !m_aesKey.isEmpty(); }

    std::optional<Sealed> seal(const QByteArray& plain) const;
    std::optional<QByteArray> open(const QByteArray& iv, const QByteArray& data) const;

private:
    QByteArray m_private;
    QByteArray m_public;
    QByteArray m_aesKey;
};
