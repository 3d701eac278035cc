#pragma once

// Font weights for the font-weight field: the names of the nine standard weights, the weights the
// given families really have, and the field itself, a numeric field whose chevron lists those
// weights.

#include "ui/controls/DarkMenu.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class QMenu;

namespace pelto {

class NumberField;
class PlainIconButton;
struct NumberEdit;
namespace MenuPanel {
class Session;
}

namespace FontWeights {

inline constexpr std::array<std::pair<int, std::string_view>, 9> names{{{100, "thin"},
                                                                        {200, "extralight"},
                                                                        {300, "light"},
                                                                        {400, "normal"},
                                                                        {500, "medium"},
                                                                        {600, "semibold"},
                                                                        {700, "bold"},
                                                                        {800, "extrabold"},
                                                                        {900, "black"}}};

/// The weight (100 ... 900) a style name stands for.
using WeightOfStyle = std::function<int(std::string_view style)>;

/// The font library's reading of a style name: its named weight step as a weight class.
[[nodiscard]] int styleWeight(std::string_view style);

/// The weights of the upright styles (names without "italic" or "oblique") of the installed,
/// non-empty families, ascending and without repeats; 100 to 900 when no family is installed or
/// none has an upright style.
[[nodiscard]] std::vector<int> available(const std::vector<QString>& families,
                                         const WeightOfStyle& weightOf = styleWeight);

/// The weight a value checks in the menu: the value truncated toward zero. None for a value that is
/// not finite or does not fit a 64-bit integer (the conversion would be undefined there); such a
/// value checks no weight.
[[nodiscard]] std::optional<std::int64_t> checkedWeight(double value);

} // namespace FontWeights

/// A weight field: a numeric field (1 ... 1000, step 1) with a chevron that lists the weights the
/// families have.
class FontWeightField final : public QWidget {
public:
    struct Options {
        double value = 400;
        std::vector<QString> families = {};
        std::function<void(const NumberEdit&)> onEdit = {};
        /// How style names become weights; the editing commands' rule where the application has one.
        FontWeights::WeightOfStyle weightOf = FontWeights::styleWeight;
    };

    FontWeightField(MenuPanel::Session& menus, Options options, QWidget* parent = nullptr);
    ~FontWeightField() override;

    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }

    /// One item per available weight: its name (or number), the number as shortcut text, checked
    /// when it is the truncated value; choosing another weight reports a commit edit to it.
    [[nodiscard]] static std::vector<std::optional<DarkMenu::Item>>
    items(double value, const std::vector<QString>& families,
          const std::function<void(const NumberEdit&)>& onEdit,
          const FontWeights::WeightOfStyle& weightOf = FontWeights::styleWeight);
    [[nodiscard]] static std::unique_ptr<QMenu>
    menu(double value, const std::vector<QString>& families,
         const std::function<void(const NumberEdit&)>& onEdit,
         const FontWeights::WeightOfStyle& weightOf = FontWeights::styleWeight);
    /// "Weights of A, B" (sorted) or "Font weights" without families.
    [[nodiscard]] static QString chevronHelp(const std::vector<QString>& families);

    [[nodiscard]] NumberField& field() const { return *field_; }
    [[nodiscard]] PlainIconButton& chevron() const { return *chevron_; }
    /// The menu of the last chevron click.
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

private:
    void openMenu();

    MenuPanel::Session& menus_;
    Options options_;
    NumberField* field_;
    PlainIconButton* chevron_;
    std::unique_ptr<QMenu> menu_;
};

} // namespace pelto
