#pragma once

// The few primitives the sharing services seal with, on OpenSSL's libcrypto: SHA-256, HKDF with
// SHA-256, and ChaCha20-Poly1305 boxes in their combined form (12-byte nonce, ciphertext, 16-byte
// tag). A failing random source is an error, never a weaker value.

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

} // namespace pelto::CloudCrypto
