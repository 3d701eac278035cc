#include "FigFixtures.h"

#include "FigMessageWriter.h"
#include "RawDeflate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zstd.h>

#include <fstream>

namespace pelto::test {

namespace {

const nlohmann::json& messages() {
    static const nlohmann::json json = [] {
        std::ifstream in(std::string(PELTO_FIGIMPORT_FIXTURES) + "/fig-messages.json");
        return nlohmann::json::parse(in);
    }();
    return json;
}

Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

Bytes figSchema() {
    return fromHex(messages()["schema"]);
}
Bytes figScene(const std::string& name) {
    return fromHex(messages()["scenes"][name]);
}

std::vector<std::pair<std::string, Bytes>> figImages() {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& [name, hex] : messages()["images"].items())
        out.emplace_back(name, fromHex(hex));
    return out;
}

Bytes zstdFrame(const Bytes& data) {
    Bytes out(ZSTD_compressBound(data.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}

Bytes figFileOf(const Bytes& message, Compression compression) {
    const auto pack = [&](const Bytes& b) {
        return compression == Compression::zstd ? zstdFrame(b) : testing::rawDeflate(b);
    };
    return figContainer(pack(figSchema()), pack(message));
}

Bytes figFile(const std::string& scene, Compression compression) {
    return figFileOf(figScene(scene), compression);
}

const Node& layerNamed(const Document& doc, const std::string& name) {
    std::vector<NodeID> ids = doc.allNodeIDs();
    std::ranges::sort(ids, {}, &NodeID::raw);
    for (NodeID id : ids)
        if (const Node* n = doc.find(id); n && n->name == name)
            return *n;
    ADD_FAILURE() << "no layer named " << name;
    static const Node none(NodeID(0), NodeKind::frame, "");
    return none;
}

std::vector<std::string> childNames(const Document& doc, NodeID parent) {
    std::vector<std::string> out;
    for (NodeID id : doc.children(parent))
        out.push_back(doc.find(id)->name);
    return out;
}

std::vector<std::string> pageNames(const Document& doc) {
    std::vector<std::string> out;
    for (NodeID id : doc.pages())
        out.push_back(doc.find(id)->name);
    return out;
}

} // namespace pelto::test
