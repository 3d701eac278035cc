#pragma once

// Writes messages of the test schema (fixtures/fig-schema.kiwi) in Kiwi's wire format, for inputs too
// large or too damaged to keep as fixtures: deep chains, loops, benchmarks. The field ids here are those
// of the schema file. Also wraps a schema and a message into a container.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pelto::test {

class FigMessageWriter {
public:
    struct Node {
        std::uint32_t session = 1;
        std::uint32_t local = 0;
        std::uint32_t type = 0; // NodeType value: 1 DOCUMENT, 2 CANVAS, 4 FRAME, 10 RECTANGLE, 13 TEXT
        std::string name;
        bool hasParent = false;
        std::uint32_t parentSession = 0;
        std::uint32_t parentLocal = 0;
        std::string position;
        float width = 0, height = 0;
        bool solidFill = false;
        std::array<float, 4> fillColor{0.2f, 0.4f, 0.6f, 1}; // red, green, blue, alpha
    };

    void add(const Node& n) { nodes_.push_back(n); }

    /// The encoded "Message" with "nodeChanges".
    [[nodiscard]] std::vector<std::uint8_t> message() const {
        out_.clear();
        varuint(3); // nodeChanges
        varuint(static_cast<std::uint32_t>(nodes_.size()));
        for (const Node& n : nodes_) {
            varuint(1), varuint(n.session), varuint(n.local); // guid
            varuint(3), varuint(n.type);
            varuint(4), string(n.name);
            if (n.hasParent) {
                varuint(5);
                varuint(1), varuint(n.parentSession), varuint(n.parentLocal);
                varuint(2), string(n.position);
                varuint(0);
            }
            if (n.width > 0) {
                varuint(10), f32(n.width), f32(n.height);
            }
            if (n.solidFill) {
                varuint(19), varuint(1);
                varuint(1), varuint(0); // SOLID
                varuint(2);             // color
                for (const float channel : n.fillColor)
                    f32(channel);
                varuint(0);
            }
            varuint(0);
        }
        varuint(0);
        return out_;
    }

private:
    void varuint(std::uint32_t v) const {
        do {
            const std::uint8_t b = v & 0x7F;
            v >>= 7;
            out_.push_back(static_cast<std::uint8_t>(b | (v ? 0x80 : 0)));
        } while (v);
    }
    void string(std::string_view s) const {
        out_.insert(out_.end(), s.begin(), s.end());
        out_.push_back(0);
    }
    void f32(float f) const {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        w = w >> 23 | w << 9;
        if ((w & 0xFF) == 0) {
            out_.push_back(0);
            return;
        }
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }

    std::vector<Node> nodes_;
    mutable std::vector<std::uint8_t> out_;
};

/// A bare container: "fig-kiwi", version 48, then the two chunks as given (already compressed).
inline std::vector<std::uint8_t> figContainer(const std::vector<std::uint8_t>& schemaChunk,
                                              const std::vector<std::uint8_t>& messageChunk) {
    std::vector<std::uint8_t> out{'f', 'i', 'g', '-', 'k', 'i', 'w', 'i', 48, 0, 0, 0};
    for (const auto* chunk : {&schemaChunk, &messageChunk}) {
        const auto n = static_cast<std::uint32_t>(chunk->size());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        out.insert(out.end(), chunk->begin(), chunk->end());
    }
    return out;
}

} // namespace pelto::test
