#pragma once

// The list from which a colour token is made an alias of another colour token in one mode. Every
// other colour token is offered, grouped by its folders, with the colour it shows in that mode; a
// token whose alias chain already leads back to the edited token is never offered, so a pick cannot
// close a cycle. "Detach token" replaces the alias by the plain colour it shows now. The picker hands
// the chosen value to its owner and never writes the document.

#include "core/model/Color.h"
#include "core/model/VariableValue.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace pelto {

class Document;
class Editor;
class OverlaySearchRow;

namespace TokenAlias {

/// The longest alias chain followed before it is taken for one that leads back.
inline constexpr int chainLimit = 16;

struct Candidate {
    std::string id;
    /// The last folder-free part of the name.
    std::string name;
    /// The folders joined with " / "; empty without folders.
    std::string group;
    /// The colour the token shows in the edited mode; none when it does not resolve to one.
    std::optional<RGBA> color;
    bool operator==(const Candidate&) const = default;
};

/// Whether the alias chain from `start`, followed in `mode`, reaches `token` or runs 16 steps deep.
[[nodiscard]] bool pointsBack(const std::string& start, const std::string& token, const std::string& mode,
                              const Document& doc);
/// The colour tokens `token` may alias in `mode`: collection order first, then the tokens of no
/// collection by natural, case-insensitive name order.
[[nodiscard]] std::vector<Candidate> candidates(const Document& doc, const std::string& token,
                                                const std::string& mode);
/// The candidates whose "group name" holds the trimmed, lower-cased query.
[[nodiscard]] std::vector<Candidate> filter(const std::vector<Candidate>& all, const std::string& query);
/// The row a keyboard step of `delta` lands on from `anchor` (none: first for down, last for up).
[[nodiscard]] std::optional<std::string> move(const std::vector<Candidate>& shown,
                                              const std::optional<std::string>& anchor, int delta);
/// The value "Detach token" hands over: the colour `current` shows, when it resolves to one.
[[nodiscard]] std::optional<VariableValue> detach(const Document& doc, const std::string& token,
                                                  const std::string& mode,
                                                  const std::optional<std::string>& current);
/// The height of the list: 32 a row (candidates, headers and separators) plus 16, at most 320.
[[nodiscard]] int listHeight(const std::vector<Candidate>& shown);

} // namespace TokenAlias

class TokenAliasPicker final : public QWidget {
public:
    static constexpr int width = 240;

    struct Options {
        std::string token;
        std::string mode;
        std::optional<std::string> current;
        std::function<void(const VariableValue&)> onPick;
    };

    TokenAliasPicker(Editor& editor, Options options, QWidget* parent = nullptr);

    [[nodiscard]] std::vector<TokenAlias::Candidate> shown() const;
    void setQuery(const QString& query);
    void move(int delta);
    void submit();
    void detach();
    [[nodiscard]] const std::optional<std::string>& keyed() const { return keyed_; }
    void pick(const std::string& id);
    [[nodiscard]] OverlaySearchRow& searchRow() const { return *search_; }
    /// The list's scroll area (hidden while nothing is shown).
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    /// The top of the row of `id` in the scrolled list, when shown.
    [[nodiscard]] std::optional<int> rowTop(const std::string& id) const;

private:
    void rebuild();
    /// Makes the views of the lines the list shows now.
    void buildSeen();
    /// Lays the built views out across the list's width.
    void placeRows();
    /// Highlights `id` and scrolls its row into view with the least movement.
    void setKeyed(const std::optional<std::string>& id);
    /// Centres the row of `current` once the scroll area knows its range.
    void centreCurrent();

    /// One 32 pt line of the list; its view is made when it first scrolls into view.
    struct Line {
        enum class Kind { header, separator, candidate };
        Kind kind;
        int top;
        /// The candidate of the row, or the first one under the header or separator.
        std::size_t candidate;
        QWidget* view;
    };

    Editor& editor_;
    Options options_;
    QString query_;
    std::optional<std::string> keyed_;
    OverlaySearchRow* search_;
    QWidget* list_;
    QScrollArea* scroll_;
    QLabel* empty_;
    std::vector<TokenAlias::Candidate> candidates_;
    std::vector<Line> lines_;
    bool listShown_ = false;
    bool centrePending_ = false;
    bool rebuildPending_ = false;
};

} // namespace pelto
