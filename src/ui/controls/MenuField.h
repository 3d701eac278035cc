#pragma once

// The two controls that open a dark pop-up menu:
//
// - MenuField: a 32-point dropdown showing the caller's title and a chevron; a click opens the
//   options with the current one checked, its row laid over the field so the chosen title lands on
//   the field's own. The caller passes the title ("Mixed" for disagreeing values, with no selection).
// - IconMenu: a 32-point icon button whose click builds its entries and hangs them 4 below itself,
//   right edges aligned.
//
// Menus are rebuilt from the current fields on every click; a dismissed menu calls nothing.

#include "ui/controls/DarkMenu.h"
#include "ui/controls/SegmentedControl.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace pelto {

class IconButton;

/// The field by position; MenuField<T> below maps values.
class MenuFieldBase : public QWidget {
public:
    static constexpr int fieldHeight = 32;
    static constexpr double disabledOpacity = 0.55;

    struct Row {
        QString title;
        bool dividerBefore = false;
        bool checked = false;
    };

    MenuFieldBase(MenuPanel::Session& menus, QWidget* parent);

    void setTitle(const QString& title);
    [[nodiscard]] const QString& title() const { return title_; }
    void setFieldEnabled(bool enabled);
    [[nodiscard]] bool isFieldEnabled() const { return enabled_; }
    void setPlain(bool plain);
    [[nodiscard]] bool isPlain() const { return plain_; }
    /// The menu of the last click (it lives until the next one).
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    /// The rows of the menu now, and the position of the selected option (none without one).
    virtual std::vector<Row> rows() const = 0;
    [[nodiscard]] virtual std::optional<std::size_t> selectedIndex() const = 0;
    virtual void choose(std::size_t index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void open();

    MenuPanel::Session& menus_;
    QString title_;
    bool enabled_ = true;
    bool plain_ = false;
    bool pressed_ = false;
    std::unique_ptr<QMenu> menu_;
};

template <typename T> class MenuField final : public MenuFieldBase {
public:
    struct Options {
        QString title = {};
        std::vector<MenuOption<T>> options = {};
        std::optional<T> selection = {};
        bool isEnabled = true;
        bool plain = false;
        std::function<void(T)> onSelect = {};
    };

    MenuField(MenuPanel::Session& menus, Options options, QWidget* parent = nullptr)
        : MenuFieldBase(menus, parent) {
        setOptions(std::move(options));
    }
    void setOptions(Options options) {
        options_ = std::move(options);
        setTitle(options_.title);
        setFieldEnabled(options_.isEnabled);
        setPlain(options_.plain);
    }
    [[nodiscard]] const Options& options() const { return options_; }

private:
    std::vector<Row> rows() const override {
        std::vector<Row> out;
        for (const MenuOption<T>& o : options_.options) {
            out.push_back({o.title, o.dividerBefore, options_.selection && *options_.selection == o.value});
        }
        return out;
    }
    std::optional<std::size_t> selectedIndex() const override {
        for (std::size_t i = 0; options_.selection && i < options_.options.size(); ++i) {
            if (options_.options[i].value == *options_.selection) {
                return i;
            }
        }
        return std::nullopt;
    }
    void choose(std::size_t index) override {
        if (options_.onSelect && index < options_.options.size()) {
            const auto select = options_.onSelect;
            select(options_.options[index].value);
        }
    }

    Options options_;
};

class IconMenu final : public QWidget {
public:
    using Entries = std::function<std::vector<std::optional<DarkMenu::Item>>()>;

    IconMenu(MenuPanel::Session& menus, QString symbol, QString help, Entries entries,
             QWidget* parent = nullptr);
    void setMenuEnabled(bool enabled);
    [[nodiscard]] IconButton& button() const { return *button_; }
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

    Entries entries;

private:
    void open();

    MenuPanel::Session& menus_;
    IconButton* button_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
