/*
 * Agrees on a key with the Secret Service and encrypts with it. The constructor draws a private
 * Diffie-Hellman number and computes the public one from it; agree() combines the private number
 * with the peer's public one and hashes the outcome into an AES-128 key. seal() and open() then
 * use that key in CBC mode, adding and checking the padding themselves. Until agree() has
 * succeeded the key is empty, and crypt() turns it down by its size.
 */
#include "platform/SecretSessionKey.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <gcrypt.h>

#include <algorithm>
#include <cstring>
#include <memory>

// libgcrypt, not OpenSSL: the session bus library already loads it into every
// process (libdbus → libsystemd), where libcrypto would add ~1.5–3.5 MB.

namespace {

constexpr int primeBytes = 128;
constexpr int aesKeyBytes = 16;
constexpr int blockBytes = 16;

// The second Oakley group (RFC 2409, 6.2), generator 2.
constexpr const char* primeHex =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

struct NumberFree
{
    void operator()(gcry_mpi_t n) const { gcry_mpi_release(n); }
};
using Number = std::unique_ptr<gcry_mpi, NumberFree>;

// Another library in the process may have set libgcrypt up already; then its settings are left
// alone. The static runs this once and remembers a failure too.
bool ready()
{
    static const bool initialized = [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION))
                return false;
            // Locked memory needs a privilege a desktop app lacks; the keys here are
            // wiped when done instead.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return initialized;
}

Number prime()
{
    gcry_mpi_t p = nullptr;
    // For the hex format the length is 0, as the text ends at its zero byte.
    if (gcry_mpi_scan(&p, GCRYMPI_FMT_HEX, primeHex, 0, nullptr) != 0)
        return {};
    return Number(p);
}

Number fromBytes(const QByteArray& bytes)
{
    gcry_mpi_t n = nullptr;
    if (gcry_mpi_scan(&n, GCRYMPI_FMT_USG, bytes.constData(), size_t(bytes.size()), nullptr) != 0)
        return {};
    return Number(n);
}

// Big-endian, zero-padded on the left to the prime's width.
QByteArray toBytes(gcry_mpi_t n)
{
    QByteArray out(primeBytes, '\0');
    size_t written = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), &written, n)
        != 0)
        return {};
    // The number is printed without leading zeros: one of 127 bytes moves right by 1 and byte 0
    // becomes zero. The shared value is hashed at this full width, so a missing zero would give
    // another key than the peer's.
    const qsizetype pad = primeBytes - qsizetype(written);
    if (pad > 0) {
        std::memmove(out.data() + pad, out.constData(), written);
        std::memset(out.data(), 0, size_t(pad));
    }
    return out;
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

// HKDF-SHA256 (RFC 5869) with neither salt nor info, as the algorithm's name gives it.
QByteArray deriveKey(const QByteArray& shared)
{
    QByteArray pseudoRandom =
        QMessageAuthenticationCode::hash(shared, QByteArray(32, '\0'), QCryptographicHash::Sha256);
    // The message comes first, then the HMAC key. The counter byte 1 makes the first expansion
    // block, and its 32 bytes cover the 16 needed, so there is no second.
    QByteArray key = QMessageAuthenticationCode::hash(QByteArray(1, '\1'), pseudoRandom, QCryptographicHash::Sha256);
    wipe(pseudoRandom);
    key.truncate(aesKeyBytes);
    return key;
}

// Expects whole blocks; padding is the callers' work.
std::optional<QByteArray> crypt(bool encrypt, const QByteArray& key, const QByteArray& iv, QByteArray data)
{
    if (key.size() != aesKeyBytes || iv.size() != blockBytes || data.size() % blockBytes != 0)
        return std::nullopt;
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0)
        return std::nullopt;
    const std::unique_ptr<gcry_cipher_handle, decltype(&gcry_cipher_close)> closer(handle, &gcry_cipher_close);
    // data() detaches the array, so encrypting in place leaves the caller's copy as it was.
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    const bool ok = gcry_cipher_setkey(handle, key.constData(), size_t(key.size())) == 0
                    && gcry_cipher_setiv(handle, iv.constData(), size_t(iv.size())) == 0
                    && (encrypt ? gcry_cipher_encrypt(handle, bytes, size_t(data.size()), nullptr, 0)
                                : gcry_cipher_decrypt(handle, bytes, size_t(data.size()), nullptr, 0))
                           == 0;
    if (!ok) {
        wipe(data);
        return std::nullopt;
    }
    return data;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    gcry_randomize(bytes.data(), size_t(count), GCRY_STRONG_RANDOM);
    return bytes;
}

} // namespace

SecretSessionKey::SecretSessionKey()
{
    if (!ready())
        return;
    const Number p = prime();
    const Number base(gcry_mpi_set_ui(nullptr, 2));
    const Number pub(gcry_mpi_new(0));
    Number priv;
    // private key in [2, 2^1023): below p-1
    do {
        QByteArray random = randomBytes(primeBytes);
        priv = fromBytes(random);
        wipe(random);
        if (!priv)
            return;
        // 128 random bytes make up to 1024 bits; this clears bit 1023 and anything above. A result
        // of 0 or 1 is drawn again.
        gcry_mpi_clear_highbit(priv.get(), 1023);
    } while (gcry_mpi_cmp_ui(priv.get(), 2) < 0);
    if (!p || !base || !pub)
        return;
    gcry_mpi_powm(pub.get(), base.get(), priv.get(), p.get());
    m_private = toBytes(priv.get());
    m_public = toBytes(pub.get());
    // Overwritten before its memory is released; agree() reads the number back from m_private.
    gcry_mpi_set_ui(priv.get(), 0);
}

SecretSessionKey::~SecretSessionKey()
{
    wipe(m_private);
    wipe(m_aesKey);
}

// Both sides reach the same value from different halves. With prime 23, private 3 and 5 give
// public 8 and 9; 9^3 and 8^5 are both 16 modulo 23.
bool SecretSessionKey::agree(const QByteArray& peerPublicKey)
{
    // An earlier key goes first, so a failed agreement leaves none behind.
    wipe(m_aesKey);
    if (m_private.isEmpty() || peerPublicKey.isEmpty() || peerPublicKey.size() > primeBytes)
        return false;
    const Number p = prime();
    const Number peer = fromBytes(peerPublicKey);
    const Number priv = fromBytes(m_private);
    const Number upper(gcry_mpi_new(0));
    const Number shared(gcry_mpi_new(0));
    if (!p || !peer || !priv || !upper || !shared)
        return false;
    gcry_mpi_sub_ui(upper.get(), p.get(), 1);
    // 0, 1 and p-1 (and anything past them) would make the shared value guessable
    if (gcry_mpi_cmp_ui(peer.get(), 1) <= 0 || gcry_mpi_cmp(peer.get(), upper.get()) >= 0)
        return false;
    gcry_mpi_powm(shared.get(), peer.get(), priv.get(), p.get());
    gcry_mpi_set_ui(priv.get(), 0);
    QByteArray sharedBytes = toBytes(shared.get());
    gcry_mpi_set_ui(shared.get(), 0);
    if (sharedBytes.isEmpty())
        return false;
    m_aesKey = deriveKey(sharedBytes);
    wipe(sharedBytes);
    return !m_aesKey.isEmpty();
}

std::optional<SecretSessionKey::Sealed> SecretSessionKey::seal(const QByteArray& plain) const
{
    // PKCS#7: always 1 to 16 bytes of padding, each holding its count
    const int pad = blockBytes - int(plain.size() % blockBytes);
    // 20 bytes get 12 bytes of value 12; 16 bytes get a whole block of value 16, so the last byte
    // is always a count.
    QByteArray padded = plain + QByteArray(pad, char(pad));
    Sealed sealed;
    // A new IV for each message, so equal secrets do not encrypt alike.
    sealed.iv = randomBytes(blockBytes);
    auto data = crypt(true, m_aesKey, sealed.iv, padded);
    wipe(padded);
    if (!data)
        return std::nullopt;
    sealed.data = std::move(*data);
    return sealed;
}

std::optional<QByteArray> SecretSessionKey::open(const QByteArray& iv, const QByteArray& data) const
{
    // Zero bytes would pass crypt()'s block check and leave back() nothing to read.
    if (data.isEmpty())
        return std::nullopt;
    auto plain = crypt(false, m_aesKey, iv, data);
    if (!plain)
        return std::nullopt;
    const int pad = static_cast<unsigned char>(plain->back());
    bool valid = pad >= 1 && pad <= blockBytes;
    // A last byte of 12 requires the last 12 bytes to be 12. There are at least 16, so the loop
    // stays inside the array.
    for (int i = 1; valid && i <= pad; ++i)
        valid = static_cast<unsigned char>(plain->at(plain->size() - i)) == pad;
    if (!valid) { // a wrong key or a damaged message: never half a secret
        wipe(*plain);
        return std::nullopt;
    }
    plain->chop(pad);
    return plain;
}
