#pragma once

// One message of a comment thread, written by a person or by an AI agent.

#include "core/coding/CompiledCoder.h"
#include "core/model/Date.h"
#include "core/model/NodeID.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelto {

struct CommentMessage {
    /// Unique within its thread; new messages take the upper-case, hyphenated text of a random UUID.
    std::string id;
    std::string author; ///< display name
    /// For an AI agent, "agent:" followed by the name under which the agent is mentioned.
    std::string authorID;
    bool isAgent = false;
    std::string text; ///< with @mentions inline
    /// When the message was posted. A message that never had a date reads as the Unix epoch.
    Date date = Date::fromUnixTime(0);
    /// An interim progress note; an agent's progress note is not its answer.
    bool progress = false;
    std::vector<NodeID> nodes; ///< layers the message refers to

    CommentMessage() = default;
    CommentMessage(std::string id, std::string author, std::string authorID, bool isAgent, std::string text,
                   Date date, bool progress = false, std::vector<NodeID> nodes = {})
        : id(std::move(id)), author(std::move(author)), authorID(std::move(authorID)), isAgent(isAgent),
          text(std::move(text)), date(date), progress(progress), nodes(std::move(nodes)) {}

    /// The names mentioned in `text`, lower-cased, each once, in order of first appearance. A mention
    /// is "@" followed by letters, numbers, "-" and "_" (counted in user-perceived characters); an "@"
    /// right after a letter or number (inside a word or an e-mail address) starts none.
    [[nodiscard]] static std::vector<std::string> mentions(std::string_view text);
    /// The names this message mentions.
    [[nodiscard]] std::vector<std::string> mentions() const { return mentions(text); }

    bool operator==(const CommentMessage&) const = default;
    static CommentMessage schemaDefault() { return {}; }
};

/// One key per field. Only "id" is required: every other missing (or null) key reads as the field's
/// initial value. "progress" is written only when true and "nodes" only when not empty.
template <> struct Coder<CommentMessage> {
    static Json encode(const CommentMessage& message, const Encoder& e);
    static CommentMessage decode(const Decoder& d);
};

} // namespace pelto
