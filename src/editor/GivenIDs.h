#pragma once

// Layer ids that left the document in answers to holders outside it (agents, by name), across the
// client moves of this session. A move gives this writer's layers new ids, and the old ones may then
// name another writer's layers: a holder that was given an id before the move means the layer it was
// given, one that met the document after the move, or was shown the old id since, means the layer
// the id names now. Which of the two an id names therefore depends on who names it.

#include "core/model/NodeID.h"

#include <map>
#include <string>
#include <string_view>

namespace pelto {

struct ClientMove;

class GivenIDs {
public:
    /// A move of this session: each id it took away is followed, for the holders that met the
    /// document before it, to the id its layer has now, through this and every later move.
    void moved(const ClientMove& move);
    /// `holder` is about to name ids; the first time, it holds none the earlier moves took away.
    void meet(const std::string& holder);
    /// Each id `holder` names that is read as another, old to the id of the layer it was given as.
    [[nodiscard]] std::map<NodeID, NodeID> followedBy(const std::string& holder) const;
    /// `holder` was just shown `id`: if a move took it away, it is, to that holder, the layer it names
    /// now.
    void shown(const std::string& holder, NodeID id);
    /// The same for every number in `text`, a sentence that names ids by their digits.
    void shown(const std::string& holder, std::string_view text);
    [[nodiscard]] bool empty() const { return moved_.empty(); }
    /// A document loaded whole: none of its ids were given out.
    void clear();

private:
    struct Move {
        NodeID now;
        int move; ///< 1 for the session's first move
    };
    std::map<NodeID, Move> moved_;
    /// The moves made before a holder first named an id.
    std::map<std::string, int> met_;
    /// For each holder, the moved-away ids it was shown, and the moves made before it was.
    std::map<std::string, std::map<NodeID, int>> shown_;
    int moves_ = 0;
};

} // namespace pelto
