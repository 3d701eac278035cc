#include "cloud/UnsentBatches.h"

#include "cloud/store/CloudTypes.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"

#include <iostream>

namespace pelto::UnsentBatches {

std::vector<std::uint8_t> entry(const CloudProjectRef& ref, const std::vector<SyncBatch>& batches) {
    Json list = Json::array();
    for (const SyncBatch& batch : batches)
        list.push_back(encodeJson(batch));
    const Json whole{{"zoneName", ref.zoneName}, {"ownerName", ref.ownerName}, {"batches", std::move(list)}};
    const std::string text = writeJson(whole);
    return {text.begin(), text.end()};
}

std::vector<SyncBatch> read(std::span<const std::uint8_t> container, const CloudProjectRef& ref) {
    const std::optional<std::vector<std::uint8_t>> bytes = DocumentFile::entry(entryName, container);
    if (!bytes)
        return {};
    std::vector<SyncBatch> batches;
    try {
        const Json whole =
            parseJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!whole.is_object() || !whole.contains("zoneName") || !whole.contains("ownerName") ||
            !whole.contains("batches") || !whole["zoneName"].is_string() || !whole["ownerName"].is_string() ||
            !whole["batches"].is_array())
            throw std::runtime_error("not an entry of unsent batches");
        CloudProjectRef named;
        named.zoneName = whole["zoneName"].get<std::string>();
        named.ownerName = whole["ownerName"].get<std::string>();
        if (!named.sameZone(ref))
            return {};
        for (const Json& batch : whole["batches"])
            batches.push_back(decodeJson<SyncBatch>(batch));
    } catch (const std::exception& e) {
        // Sending part of them could apply a later change without the earlier one it builds on.
        std::cerr << "Pelto sharing: the unsent changes kept in the file could not be read: " << e.what()
                  << '\n';
        return {};
    }
    return batches;
}

std::optional<CloudProjectRef> zone(std::span<const std::uint8_t> container) {
    const std::optional<std::vector<std::uint8_t>> bytes = DocumentFile::entry(entryName, container);
    if (!bytes)
        return std::nullopt;
    const std::optional<Json> whole =
        parseJsonBounded(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!whole || !whole->is_object())
        return std::nullopt;
    const auto zoneName = whole->find("zoneName");
    const auto ownerName = whole->find("ownerName");
    if (zoneName == whole->end() || ownerName == whole->end() || !zoneName->is_string() ||
        !ownerName->is_string() || zoneName->get<std::string>().empty())
        return std::nullopt;
    CloudProjectRef named;
    named.zoneName = zoneName->get<std::string>();
    named.ownerName = ownerName->get<std::string>();
    named.isOwner = named.ownerName == cloud::kCurrentUserDefaultName;
    return named;
}

} // namespace pelto::UnsentBatches
