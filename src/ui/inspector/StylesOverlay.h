#pragma once

// The shared styles of one slot in a floating overlay: a header with the kind's title and a create
// button, a search field, the styles by folder with a check on the one in use; a click applies a style
// (or hands it to the host's pick), a row's edit button opens the style editor. Also the create-style
// overlay and the style editor. The styles button of the fill, stroke, text, effects and layout-guide
// sections opens the overlay (`StyleButton`), as do the galleries. Style names and descriptions come from
// documents and peers: plain text, escaped tool tips.

#include "core/document/styles/Styles.h"
#include "core/model/Style.h"
#include "ui/inspector/StyleCatalog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace pelto {

class Editor;
class IconButton;
class OverlayHost;
class OverlayManager;
class OverlaySearchRow;
class PrimaryButton;
class LinkButton;
class StylePreview;
class StyleProperties;
class TextInput;
class FormTextField;
class StyleRow;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

namespace StyleWords {
/// "Color styles", "Text styles", "Effect styles", "Guide styles".
[[nodiscard]] QString title(StyleSlot slot);
/// "color", "text", "effect", "guide".
[[nodiscard]] QString kindWord(StyleKind kind);
} // namespace StyleWords

class StylesOverlay final : public QWidget {
public:
    static constexpr int headingHeight = 28;
    static constexpr int maximumListHeight = 360;

    struct Options {
        StyleSlot slot = StyleSlot::fill;
        std::optional<std::string> current = {};
        std::function<void(const std::string& id)> onPick = {};
        bool showsHeader = true;
    };

    StylesOverlay(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Options options,
                  QWidget* parent = nullptr);
    ~StylesOverlay() override;

    /// 28 for every style but text; a text style's size within 11 … 18, plus 14, within 28 … 40.
    [[nodiscard]] static int rowHeight(const Style& style);
    /// 28 per named folder plus the rows.
    [[nodiscard]] static int listHeight(const std::vector<StyleCatalog::Folder>& folders);
    /// The scroll view's height: min(list + 12, 360).
    [[nodiscard]] static int viewHeight(const std::vector<StyleCatalog::Folder>& folders);

    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return query_; }
    /// The message shown instead of the list, or empty.
    [[nodiscard]] QString message() const;
    [[nodiscard]] QScrollArea& scrollArea() const { return *scroll_; }
    [[nodiscard]] std::vector<StyleRow*> rows() const;
    [[nodiscard]] std::vector<QLabel*> headings() const;
    [[nodiscard]] IconButton* createButton() const { return create_; }
    [[nodiscard]] OverlaySearchRow& searchRow() const { return *search_; }
    /// What a click on a row does.
    void pick(const std::string& id);

private:
    void rebuild();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    Options options_;
    QString query_;
    std::unique_ptr<Derived<std::vector<Style>>> styles_;
    IconButton* create_ = nullptr;
    OverlayHost* createHost_ = nullptr;
    OverlaySearchRow* search_;
    QLabel* message_;
    QScrollArea* scroll_;
    QWidget* list_ = nullptr;
    std::vector<StyleRow*> rows_;
};

class StyleRow final : public QWidget {
public:
    StyleRow(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, Style style, bool indented,
             bool isCurrent, std::function<void()> onPick, QWidget* parent = nullptr);
    ~StyleRow() override;

    [[nodiscard]] const Style& style() const { return style_; }
    /// The row shows the style's new values, indent and check mark, keeping its edit button and editor.
    void setState(const Style& style, bool indented, bool isCurrent);
    [[nodiscard]] bool isCurrent() const { return isCurrent_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    [[nodiscard]] bool isEditing() const;
    /// The edit button, made on first need.
    [[nodiscard]] IconButton& editButton();
    /// The name as drawn and its font.
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QFont nameFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    Style style_;
    bool indented_;
    bool isCurrent_;
    std::function<void()> onPick_;
    bool hovering_ = false;
    bool pressed_ = false;
    IconButton* edit_ = nullptr;
    OverlayHost* editHost_ = nullptr;
};

class CreateStyleOverlay final : public QWidget {
public:
    CreateStyleOverlay(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, StyleSlot slot,
                       QWidget* parent = nullptr);
    ~CreateStyleOverlay() override;

    [[nodiscard]] const Style& draft() const { return draft_; }
    void setName(const QString& name);
    void setDetails(const QString& details);
    void setMoreOptions(bool more);
    [[nodiscard]] bool moreOptions() const { return more_; }
    [[nodiscard]] bool canCreate() const;
    /// Creates the style and closes; nothing for a name that normalises to nothing.
    void create();
    [[nodiscard]] FormTextField& nameField() const { return *name_; }
    [[nodiscard]] StyleProperties* properties() const { return properties_; }

private:
    void refresh();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    StyleSlot slot_;
    Style draft_;
    bool more_ = false;
    StylePreview* preview_;
    FormTextField* name_;
    FormTextField* details_;
    QWidget* moreBox_;
    StyleProperties* properties_ = nullptr;
    LinkButton* moreButton_;
    PrimaryButton* createButton_;
};

class StyleEditor final : public QWidget {
public:
    StyleEditor(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, std::string id,
                QWidget* parent = nullptr);
    ~StyleEditor() override;

    /// Whether the style is gone ("This style was deleted").
    [[nodiscard]] bool showsDeleted() const { return deleted_; }
    [[nodiscard]] TextInput* nameInput() const { return nameInput_; }
    [[nodiscard]] TextInput* descriptionInput() const { return descriptionInput_; }
    [[nodiscard]] StyleProperties* properties() const { return properties_; }
    [[nodiscard]] QString title() const;

    /// The access through which the properties write: live changes leave the step open, a commit
    /// closes it as "Edit style".
    [[nodiscard]] static struct StyleAccess access(Editor& editor, const std::string& id);
    static void rename(Editor& editor, const std::string& id, const QString& typed);
    static void describe(Editor& editor, const std::string& id, const QString& typed);

private:
    void rebuild();
    void follow();

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    std::string id_;
    std::unique_ptr<Derived<std::optional<Style>>> style_;
    bool deleted_ = false;
    bool built_ = false;
    /// A change arrived during a gesture and the fields have not shown it yet.
    bool behind_ = false;
    QWidget* body_ = nullptr;
    QLabel* title_ = nullptr;
    StylePreview* preview_ = nullptr;
    TextInput* nameInput_ = nullptr;
    TextInput* descriptionInput_ = nullptr;
    StyleProperties* properties_ = nullptr;
};

} // namespace pelto
