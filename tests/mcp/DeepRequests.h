#pragma once

// Requests that nest far deeper than any tool takes, at each place a client can put the nesting: the
// transports must refuse them as unparsable without building the tree, and answer shallow ones as usual.

#include <string>
#include <utility>
#include <vector>

namespace pelto::test {

struct DeepPlacement {
    const char* name;
    std::string (*request)(int depth); ///< the request body with `depth` levels of nesting
};

inline std::string nestedArrays(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

inline std::vector<DeepPlacement> deepPlacements() {
    return {
        {"in params",
         [](int d) {
             return R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + nestedArrays(d) + "}}";
         }},
        {"in the id",
         [](int d) { return R"({"jsonrpc":"2.0","id":)" + nestedArrays(d) + R"(,"method":"ping"})"; }},
        {"in tool arguments",
         [](int d) {
             return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_basic_info",)"
                    R"("arguments":{"x":)" +
                    nestedArrays(d) + "}}}";
         }},
        {"in a node spec's children",
         [](int d) {
             std::string spec;
             for (int i = 0; i < d / 2; ++i)
                 spec += R"({"type":"frame","children":[)";
             spec += "{}";
             for (int i = 0; i < d / 2; ++i)
                 spec += "]}";
             return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_nodes",)"
                    R"("arguments":{"nodes":[)" +
                    spec + "]}}}";
         }},
        {"in a batch", [](int d) { return "[" + nestedArrays(d) + "]"; }},
    };
}

/// Deep enough that any recursive copy, print or comparison of the tree would run off the stack.
inline constexpr int hostileDepths[] = {100000, 1000000};
/// Each placement at each hostile depth.
inline std::vector<std::pair<DeepPlacement, int>> deepCases() {
    std::vector<std::pair<DeepPlacement, int>> out;
    for (const DeepPlacement& placement : deepPlacements())
        for (const int depth : hostileDepths)
            out.emplace_back(placement, depth);
    return out;
}

/// Deeper than a typical request, well within what is answered.
inline constexpr int ordinaryDepth = 60;

} // namespace pelto::test
