#pragma once

// Finding layers inside the Layers tab: the bar that takes the layers header's place (a find field
// with the match count, the options button and menu, the close button, and on demand a replace row),
// and the results area above the layer list (the "All pages" row, or the empty view with the link to
// the matches on other pages). The list itself is the same layer list: the tree model turns into the
// matches whenever it has a query.

#include "commands/FindReplace.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMenu;

namespace pelto {

class Editor;
class IconButton;
class LayerTreeModel;
class LinkButton;
class SecondaryButton;
namespace MenuPanel {
class Session;
}

class FindBar final : public QWidget {
    Q_OBJECT
public:
    FindBar(Editor& editor, LayerTreeModel& tree, MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~FindBar() override;

    [[nodiscard]] QLineEdit& field() const { return *field_; }
    [[nodiscard]] QLineEdit& replacementField() const { return *replacement_; }
    [[nodiscard]] bool replacing() const { return replacing_; }
    void setReplacing(bool on);
    /// Sets the find text (the field, the tree model and the editor-wide find text).
    void setQuery(const QString& query);
    [[nodiscard]] bool optionsChanged() const;
    /// The options menu as it stands now.
    [[nodiscard]] std::unique_ptr<QMenu> optionsMenu();
    /// Makes every listed row the selection (Return in the find field).
    void selectMatches();
    /// Replaces the find text in the current page's texts as one step "Replace".
    void replaceAll();
    /// Empties both fields and the replace row, and returns the search to the current page.
    void reset();
    /// Refreshes the count and the buttons' looks from the tree model.
    void refresh();

    /// Asked to close (Escape, the close button).
    std::function<void()> onClose;
    /// Tells the person why a Replace all left some text as it was.
    std::function<void(const std::string& why)> onRefused;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Editor& editor_;
    LayerTreeModel& tree_;
    MenuPanel::Session& menus_;
    QLineEdit* field_;
    QLabel* count_;
    IconButton* options_;
    QWidget* replaceRow_;
    QLineEdit* replacement_;
    SecondaryButton* replaceButton_;
    bool replacing_ = false;
    commands::FindOptions findOptions_;
    std::unique_ptr<QMenu> menu_;
};

/// What lies between the find bar and the list: nothing while the list shows matches of this page;
/// the "All pages" row while all pages are searched; the empty view when nothing matches.
class FindResults final : public QWidget {
    Q_OBJECT
public:
    FindResults(Editor& editor, LayerTreeModel& tree, QWidget* parent = nullptr);

    /// Follows the tree model: shows the matching part and reports whether the list should show.
    [[nodiscard]] bool refresh();
    [[nodiscard]] LinkButton& otherPagesLink() const { return *otherPages_; }
    [[nodiscard]] LinkButton& thisPageLink() const { return *thisPage_; }
    [[nodiscard]] QLabel& emptyText() const { return *emptyText_; }

private:
    void searchAllPages(bool on);

    Editor& editor_;
    LayerTreeModel& tree_;
    QWidget* allPagesRow_;
    LinkButton* thisPage_;
    QWidget* empty_;
    QLabel* emptyText_;
    LinkButton* otherPages_;
};

} // namespace pelto
