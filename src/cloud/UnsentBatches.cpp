#include "cloud/UnsentBatches.h"

#include "cloud/store/CloudTypes.h"
#include "core/coding/Coder.h"
#include "core/coding/Json.h"
#include "core/coding/Record.h"
#include "core/document/file/DocumentFile.h"

#include <iostream>

namespace pelto::UnsentBatches {

std::vector<std::uint8_t> entry(const CloudProjectRef& ref, const std::vector<SyncBatch>& batches,
                                const ForPeers& forPeers) {
    Json list = Json::array();
    for (const SyncBatch& batch : batches)
        list.push_back(encodeJson(batch));
    Json whole{{"zoneName", ref.zoneName}, {"ownerName", ref.ownerName}, {"batches", std::move(list)}};
    if (!forPeers.heard.empty()) {
        Json heard = Json::array();
        for (const SyncBatch& batch : forPeers.heard)
            heard.push_back(encodeJson(batch));
        whole["heard"] = std::move(heard);
    }
    if (!forPeers.retiring.empty()) {
        Json retiring = Json::array();
        for (const auto& [client, through] : forPeers.retiring)
            retiring.push_back({{"client", client}, {"through", through}});
        whole["retiring"] = std::move(retiring);
    }
    const std::string text = writeJson(whole);
    return {text.begin(), text.end()};
}

namespace {

/// The entry of `container` as JSON when it is one for `ref`'s zone; throws when it does not decode.
std::optional<Json> entryFor(std::span<const std::uint8_t> container, const CloudProjectRef& ref) {
    const std::optional<std::vector<std::uint8_t>> bytes = DocumentFile::entry(entryName, container);
    if (!bytes)
        return std::nullopt;
    Json whole = parseJson(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!whole.is_object() || !whole.contains("zoneName") || !whole.contains("ownerName") ||
        !whole.contains("batches") || !whole["zoneName"].is_string() || !whole["ownerName"].is_string() ||
        !whole["batches"].is_array())
        throw std::runtime_error("not an entry of unsent batches");
    CloudProjectRef named;
    named.zoneName = whole["zoneName"].get<std::string>();
    named.ownerName = whole["ownerName"].get<std::string>();
    if (!named.sameZone(ref))
        return std::nullopt;
    return whole;
}

} // namespace

std::vector<SyncBatch> read(std::span<const std::uint8_t> container, const CloudProjectRef& ref) {
    std::vector<SyncBatch> batches;
    try {
        const std::optional<Json> whole = entryFor(container, ref);
        if (!whole)
            return {};
        for (const Json& batch : (*whole)["batches"])
            batches.push_back(decodeJson<SyncBatch>(batch));
    } catch (const std::exception& e) {
        // Sending part of them could apply a later change without the earlier one it builds on.
        std::cerr << "Pelto sharing: the unsent changes kept in the file could not be read: " << e.what()
                  << '\n';
        return {};
    }
    return batches;
}

ForPeers readForPeers(std::span<const std::uint8_t> container, const CloudProjectRef& ref) {
    ForPeers kept;
    try {
        const std::optional<Json> whole = entryFor(container, ref);
        if (!whole)
            return {};
        if (const auto heard = whole->find("heard"); heard != whole->end())
            for (const Json& batch : heard->get_ref<const Json::array_t&>())
                kept.heard.push_back(decodeJson<SyncBatch>(batch));
        if (const auto retiring = whole->find("retiring"); retiring != whole->end())
            for (const Json& given : retiring->get_ref<const Json::array_t&>()) {
                const Json &client = given.at("client"), &through = given.at("through");
                if (!client.is_number_unsigned() || !through.is_number_unsigned() ||
                    client.get<std::uint64_t>() == 0 || client.get<std::uint64_t>() > 0xffffffffULL)
                    throw std::runtime_error("not a given-up client number");
                kept.retiring[client.get<std::uint32_t>()] = through.get<std::uint64_t>();
            }
    } catch (const std::exception& e) {
        std::cerr << "Pelto sharing: what the file keeps for the other copies could not be read: " << e.what()
                  << '\n';
        return {};
    }
    return kept;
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
