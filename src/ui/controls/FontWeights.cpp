#include "ui/controls/FontWeights.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/NumberEdit.h"
#include "ui/controls/NumberField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include "render/text/FontLibrary.h"
#include "ui/controls/Fonts.h"
#include "render/text/FontWeight.h"

#include <QHBoxLayout>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <set>

namespace pelto {

namespace FontWeights {

int styleWeight(std::string_view style) {
    return static_cast<int>(std::lround(FontWeight::toWeightClass(FontWeight::forStyle(style))));
}

std::vector<int> available(const std::vector<QString>& families, const WeightOfStyle& weightOf) {
    std::set<int> weights;
    for (const QString& family : families) {
        const std::string name = family.toStdString();
        if (name.empty() || FontLibrary::members(name).empty())
            continue;
        for (const QString& style : Fonts::styles(family)) {
            const QString lower = style.toLower();
            if (!lower.contains(QLatin1String("italic")) && !lower.contains(QLatin1String("oblique")))
                weights.insert(weightOf(style.toStdString()));
        }
    }
    if (weights.empty()) {
        std::vector<int> all;
        for (const auto& [weight, name] : names)
            all.push_back(weight);
        return all;
    }
    return {weights.begin(), weights.end()};
}

std::optional<std::int64_t> checkedWeight(double value) {
    // 2^63 is exact in a double; every finite value in [-2^63, 2^63) truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value < -limit || value >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace FontWeights

FontWeightField::FontWeightField(MenuPanel::Session& menus, Options options, QWidget* parent)
    : QWidget(parent), menus_(menus) {
    field_ = new NumberField({}, this);
    chevron_ =
        new PlainIconButton(QString::fromUtf8(Sym::chevronDown.data(), qsizetype(Sym::chevronDown.size())),
                            DS::Icon::xs().size(), 32, {});
    QObject::connect(chevron_, &QAbstractButton::clicked, this, [this] { openMenu(); });
    field_->setTrailing(chevron_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    setOptions(std::move(options));
}

FontWeightField::~FontWeightField() = default;

void FontWeightField::setOptions(Options options) {
    options_ = std::move(options);
    field_->setOptions({.value = options_.value,
                        .label = std::nullopt,
                        .unit = {},
                        .range = {1, 1000},
                        .step = 1,
                        .precision = 2,
                        .placeholder = QStringLiteral("Mixed"),
                        .help = QStringLiteral("Font weight"),
                        .isEnabled = true,
                        .boxed = true,
                        .unitOutside = false,
                        .onEdit = options_.onEdit});
    chevron_->setToolTip(plainToolTip(chevronHelp(options_.families)));
}

std::vector<std::optional<DarkMenu::Item>>
FontWeightField::items(double value, const std::vector<QString>& families,
                       const std::function<void(const NumberEdit&)>& onEdit,
                       const FontWeights::WeightOfStyle& weightOf) {
    const std::optional<std::int64_t> checked = FontWeights::checkedWeight(value);
    std::vector<std::optional<DarkMenu::Item>> out;
    for (const int weight : FontWeights::available(families, weightOf)) {
        QString title = QString::number(weight);
        for (const auto& [w, name] : FontWeights::names)
            if (w == weight)
                title = QString::fromUtf8(name.data(), qsizetype(name.size()));
        const bool isChecked = checked && *checked == weight;
        out.push_back(DarkMenu::Item{.title = title,
                                     .shortcut = QString::number(weight),
                                     .checked = isChecked,
                                     .action = [isChecked, weight, onEdit] {
                                         if (!isChecked && onEdit)
                                             onEdit(NumberEdit::to(NumberEdit::Phase::commit, weight));
                                     }});
    }
    return out;
}

std::unique_ptr<QMenu> FontWeightField::menu(double value, const std::vector<QString>& families,
                                             const std::function<void(const NumberEdit&)>& onEdit,
                                             const FontWeights::WeightOfStyle& weightOf) {
    return DarkMenu::menu(items(value, families, onEdit, weightOf));
}

QString FontWeightField::chevronHelp(const std::vector<QString>& families) {
    if (families.empty())
        return QStringLiteral("Font weights");
    std::vector<QString> sorted = families;
    std::sort(sorted.begin(), sorted.end());
    QStringList list(sorted.begin(), sorted.end());
    return QStringLiteral("Weights of ") + list.join(QStringLiteral(", "));
}

void FontWeightField::openMenu() {
    menu_ = menu(options_.value, options_.families, options_.onEdit, options_.weightOf);
    DarkMenu::popUpBelow(menus_, *menu_, this, 4);
}

} // namespace pelto
