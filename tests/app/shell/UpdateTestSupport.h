#pragma once

// Release archives for the updater's tests: ZIP archives with Unix modes (files, folders, links) and
// an Ed25519 key pair to sign them with.

#include "app/shell/UpdateArchive.h"
#include "core/document/file/StoredZip.h"
#include "core/document/file/ZipRecords.h"

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pelto::testing {

struct ArchiveItem {
    std::string name;
    std::string bytes;
    std::uint32_t mode = S_IFREG | 0644;
};

inline std::vector<ArchiveItem> applicationItems(const std::string& folder, std::int64_t build) {
    return {
        {folder + "/", "", S_IFDIR | 0755},
        {folder + "/bin/pelto", "#!/bin/sh\necho new\n", S_IFREG | 0755},
        {folder + "/Info.json", "{\"CFBundleVersion\": \"" + std::to_string(build) + "\"}", S_IFREG | 0644}};
}

/// A stored ZIP archive whose central directory records each item's Unix mode.
inline std::vector<std::uint8_t> zipArchive(const std::vector<ArchiveItem>& items) {
    std::vector<StoredZip::Entry> entries;
    for (const ArchiveItem& item : items)
        entries.push_back(
            {item.name, {reinterpret_cast<const std::uint8_t*>(item.bytes.data()), item.bytes.size()}});
    std::vector<std::uint8_t> zip = StoredZip::write(entries);
    const std::uint64_t end = *zip::findEndRecord(zip);
    std::uint64_t at = zip::read32(zip, end + 16);
    for (const ArchiveItem& item : items) {
        const auto header = zip::centralHeader(zip, at);
        const auto put16 = [&](std::uint64_t offset, std::uint16_t value) {
            zip[at + offset] = static_cast<std::uint8_t>(value);
            zip[at + offset + 1] = static_cast<std::uint8_t>(value >> 8);
        };
        put16(4, 3 << 8 | 20);
        put16(38, 0);
        put16(40, static_cast<std::uint16_t>(item.mode));
        at += header->length();
    }
    return zip;
}

class SigningKey {
public:
    SigningKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        EVP_PKEY_keygen_init(context.get());
        EVP_PKEY_keygen(context.get(), &made);
        key_.reset(made);
    }

    [[nodiscard]] UpdateArchive::Key publicKey() const {
        UpdateArchive::Key out{};
        std::size_t length = out.size();
        EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &length);
        return out;
    }

    [[nodiscard]] std::vector<std::uint8_t> sign(const std::vector<std::uint8_t>& bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size());
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace pelto::testing
