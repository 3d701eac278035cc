#pragma once

// The theme-mode controls of frames and pages: a "moon" button whose menu pins the selection (or the
// page, with nothing selected) to one mode of each multi-mode collection or returns it to the
// automatic mode, and one row per collection the selection is pinned in, with a button back to Auto.
// Every choice is one "Change mode" step. The appearance and page sections host them.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"

#include <QMenu>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace pelto {

class IconButton;
namespace DarkMenu {
struct Item;
}

namespace ThemeModes {
/// Whether some collection is pinned (or mixed).
[[nodiscard]] bool anySet(const DesignSnapshot::Modes& s);
/// The menu entries; an absent entry is a separator.
[[nodiscard]] std::vector<std::optional<DarkMenu::Item>> entries(Editor& editor,
                                                                 const DesignSnapshot::Modes& s, bool isPage);
/// The rows' texts: "Collection: Mode" for each pinned collection ("Mode" for a mode that is gone).
[[nodiscard]] std::vector<std::pair<std::string, QString>> pinned(const DesignSnapshot::Modes& s);
} // namespace ThemeModes

class ThemeModeButton final : public QWidget {
public:
    ThemeModeButton(SectionContext context, bool isPage, QWidget* parent = nullptr);
    void setRecord(const DesignSnapshot::Modes& record);
    [[nodiscard]] IconButton& button() const { return *button_; }
    void openMenu();
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

private:
    SectionContext context_;
    bool isPage_;
    DesignSnapshot::Modes record_;
    IconButton* button_;
    std::unique_ptr<QMenu> menu_;
};

class ThemeModeRow final : public QWidget {
public:
    explicit ThemeModeRow(SectionContext context, QWidget* parent = nullptr);
    void setRecord(const DesignSnapshot::Modes& record);
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] QString rowText(int row) const;
    [[nodiscard]] IconButton& clearButton(int row) const;

private:
    SectionContext context_;
    std::vector<QWidget*> rows_;
};

} // namespace pelto
