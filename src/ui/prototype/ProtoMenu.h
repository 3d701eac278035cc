#pragma once

// The dark menus of the prototype panels and the dropdown field that opens one.
//
// - ProtoMenuOption: a value, its row title, an optional icon, a right-aligned detail (device sizes)
//   and whether a divider comes before it.
// - ProtoMenu::build / popUp: the menu of a list of options, the current value checked; popUp lays
//   the checked row over the field (a pop-up list) or, with nothing checked, opens below it.
// - ProtoMenuField: a 32-point field showing a title and a chevron on the panel colour, with a border
//   that darkens under the pointer; a click opens the options.
//
//     auto* field = new ProtoMenuField<TransitionKind>(menus, {.title = "Push", .options = options,
//                                                     .selection = TransitionKind::push,
//                                                     .onSelect = [](TransitionKind k) { ... }});

#include "ui/foundation/DSColor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace pelto {

namespace MenuPanel {
class Session;
}

template <typename T> struct ProtoMenuOption {
    T value;
    QString title;
    QString symbol = {};
    QString detail = {};
    bool dividerBefore = false;
};

namespace ProtoMenu {

/// One option as the menu sees it, without its value.
struct Row {
    QString title;
    QString symbol;
    QString detail;
    bool dividerBefore = false;
    bool checked = false;
};

/// The menu of `rows`; choosing row i calls `onSelect(i)`. Details, when any row has one, are drawn
/// right-aligned in the secondary menu colour.
[[nodiscard]] std::unique_ptr<QMenu> build(const std::vector<Row>& rows, std::function<void(std::size_t)> onSelect);
/// The item of the `index`th row, counting rows only (not the dividers).
[[nodiscard]] QAction* itemAt(QMenu& menu, std::size_t index);
/// Opens `menu` over `anchor`: the `selected` row laid over it when given, else below it.
void popUp(MenuPanel::Session& menus, QMenu& menu, QWidget* anchor, std::optional<std::size_t> selected);

template <typename T>
std::vector<Row> rows(const std::vector<ProtoMenuOption<T>>& options, const std::optional<T>& selection) {
    std::vector<Row> out;
    out.reserve(options.size());
    for (const ProtoMenuOption<T>& o : options)
        out.push_back({o.title, o.symbol, o.detail, o.dividerBefore, selection && *selection == o.value});
    return out;
}

template <typename T>
std::optional<std::size_t> selectedIndex(const std::vector<ProtoMenuOption<T>>& options,
                                         const std::optional<T>& selection) {
    for (std::size_t i = 0; selection && i < options.size(); ++i)
        if (options[i].value == *selection)
            return i;
    return std::nullopt;
}

} // namespace ProtoMenu

/// The field by position; ProtoMenuField<T> maps values.
class ProtoMenuFieldBase : public QWidget {
public:
    static constexpr int fieldHeight = 32;

    ProtoMenuFieldBase(MenuPanel::Session& menus, QWidget* parent);
    ~ProtoMenuFieldBase() override;

    void setTitle(const QString& title, const DSColor& color);
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] bool isHovering() const { return hovering_; }
    /// The menu of the last click (it lives until the next one).
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }
    /// Opens the menu as a click does.
    void open();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    [[nodiscard]] virtual std::vector<ProtoMenu::Row> rows() const = 0;
    [[nodiscard]] virtual std::optional<std::size_t> selectedIndex() const = 0;
    virtual void choose(std::size_t index) = 0;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MenuPanel::Session& menus_;
    QString title_;
    DSColor color_ = DS::Color::text;
    bool hovering_ = false;
    bool pressed_ = false;
    std::unique_ptr<QMenu> menu_;
};

template <typename T> class ProtoMenuField final : public ProtoMenuFieldBase {
public:
    struct Options {
        QString title = {};
        DSColor titleColor = DS::Color::text;
        std::vector<ProtoMenuOption<T>> options = {};
        std::optional<T> selection = {};
        std::function<void(T)> onSelect = {};
    };

    ProtoMenuField(MenuPanel::Session& menus, Options options, QWidget* parent = nullptr)
        : ProtoMenuFieldBase(menus, parent) {
        setOptions(std::move(options));
    }
    void setOptions(Options options) {
        options_ = std::move(options);
        setTitle(options_.title, options_.titleColor);
    }
    [[nodiscard]] const Options& options() const { return options_; }

private:
    std::vector<ProtoMenu::Row> rows() const override { return ProtoMenu::rows(options_.options, options_.selection); }
    std::optional<std::size_t> selectedIndex() const override {
        return ProtoMenu::selectedIndex(options_.options, options_.selection);
    }
    void choose(std::size_t index) override {
        if (options_.onSelect && index < options_.options.size()) {
            // Copies: the handler may rebuild this field while it runs.
            const auto select = options_.onSelect;
            const T value = options_.options[index].value;
            select(value);
        }
    }

    Options options_;
};

} // namespace pelto
