#pragma once

// The few primitives the sharing services seal with, on OpenSSL's libcrypto: SHA-256, HKDF with
// SHA-256, X25519 key agreement, and ChaCha20-Poly1305 boxes in their combined form (12-byte nonce,
// ciphertext, 16-byte tag). A failing random source is an error, never a weaker value.

#include <optional>
#include <string>

namespace pelto::CloudCrypto {

/// `count` bytes from the system's secure random source; throws `pelto::Error` when it fails.
[[nodiscard]] std::string randomBytes(std::size_t count);
[[nodiscard]] std::string sha256(const std::string& data);
[[nodiscard]] std::string hkdfSha256(const std::string& key, const std::string& salt, const std::string& info,
                                     std::size_t length);
/// Ciphertext followed by the tag, under the given 12-byte nonce.
[[nodiscard]] std::string chachaPolySeal(const std::string& key, const std::string& nonce,
                                         const std::string& plaintext, const std::string& aad = {});
/// The plaintext, or nothing when the tag does not match.
[[nodiscard]] std::optional<std::string> chachaPolyOpen(const std::string& key, const std::string& nonce,
                                                        const std::string& ciphertextAndTag,
                                                        const std::string& aad = {});
/// Nonce, ciphertext and tag in one, with a fresh nonce.
[[nodiscard]] std::string sealBox(const std::string& key, const std::string& plaintext);
[[nodiscard]] std::optional<std::string> openBox(const std::string& key, const std::string& box);
[[nodiscard]] std::string hex(const std::string& bytes);
/// The bytes of lower-case hexadecimal text, or nothing when it is not.
[[nodiscard]] std::optional<std::string> unhex(const std::string& text);

/// A new X25519 private key (32 bytes); throws `pelto::Error` when it cannot be made.
[[nodiscard]] std::string x25519NewKey();
/// The public half (32 bytes) of a 32-byte private key; nothing for a key of another size.
[[nodiscard]] std::optional<std::string> x25519PublicKey(const std::string& privateKey);
/// The shared secret of a private key and another's public key; nothing when either is malformed or
/// the result is all zeros (a public key of small order, which would make the secret guessable).
[[nodiscard]] std::optional<std::string> x25519(const std::string& privateKey, const std::string& publicKey);

} // namespace pelto::CloudCrypto
