#pragma once

// The first section of the Design tab: what is selected (the kind label, a menu that converts frames,
// groups and sections and resizes frames to presets), create component, boolean operations and mask,
// the layer's name, a component's description, and for one selected instance a header of its own
// with its component (a click opens the swap panel), its options and its property rows. A lasting
// widget fed by `setRecord`; the open swap overlay survives refreshes.

#include "ui/controls/DarkMenu.h"
#include "ui/inspector/DesignSnapshot.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace pelto {

class Editor;
class IconButton;
class IconMenu;
class LazyRows;
class LinkButton;
class OverlayHost;
class OverlayManager;
class TextInput;
namespace MenuPanel {
class Session;
}

class HeaderSection final : public QWidget {
public:
    [[nodiscard]] static QString kindLabel(const DesignSnapshot::Header& s);
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> kindMenu() const;
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> booleanMenu() const;
    [[nodiscard]] std::vector<std::optional<DarkMenu::Item>> instanceMenu() const;
    /// A property's label: its name cut at "#".
    [[nodiscard]] static QString propertyLabel(const std::string& name);

    HeaderSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                  QWidget* parent = nullptr);
    ~HeaderSection() override;

    void setRecord(const DesignSnapshot::Header& s);

    [[nodiscard]] QWidget& kindButton() const { return *kindButton_; }
    [[nodiscard]] QLabel& kindText() const { return *kindText_; }
    [[nodiscard]] TextInput& nameField() const { return *name_; }
    [[nodiscard]] TextInput& descriptionField() const { return *description_; }
    [[nodiscard]] QWidget& instanceHeader() const { return *instanceHeader_; }
    [[nodiscard]] QWidget& componentButton() const { return *componentButton_; }
    /// The property rows; only those on screen are built.
    [[nodiscard]] LazyRows& properties() const { return *props_; }
    /// The most entries a variant menu lists; the current option is always among them.
    static constexpr std::size_t menuOptionLimit = 500;
    /// A variant property's menu entries: its options up to the limit, and the current one.
    [[nodiscard]] static std::vector<std::string> variantEntries(const std::vector<std::string>& options,
                                                                 const std::string& current);
    [[nodiscard]] QLabel& note() const { return *note_; }
    [[nodiscard]] OverlayHost& swapHost() const { return *swapHost_; }
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }
    void openKindMenu();

private:
    void refresh();
    void rebuildProperties();
    void updatePropertyValues();
    [[nodiscard]] QString shownText(std::size_t index) const;
    /// The text the selected instance holds for property `id`, when it holds one of its own.
    [[nodiscard]] std::optional<QString> heldText(const std::string& id) const;
    [[nodiscard]] QWidget* propertyRow(std::size_t index);

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    DesignSnapshot::Header s_;
    QWidget* kindRow_;
    QWidget* kindButton_;
    QLabel* kindText_;
    QWidget* actions_;
    TextInput* name_;
    TextInput* description_;
    QWidget* instanceHeader_;
    QWidget* componentButton_;
    IconMenu* options_;
    LazyRows* props_;
    QLabel* note_;
    LinkButton* reset_;
    OverlayHost* swapHost_;
    std::unique_ptr<QMenu> menu_;
    std::vector<DesignSnapshot::Header::Prop> shownProps_;
};

} // namespace pelto
