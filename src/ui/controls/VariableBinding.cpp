#include "ui/controls/VariableBinding.h"

#include "ui/controls/OverlayChrome.h"
#include "ui/controls/OverlayController.h"
#include "ui/controls/OverlayPlacement.h"
#include "ui/controls/SlashName.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "core/model/TokenCategory.h"
#include "core/model/Variable.h"
#include "core/model/VariableScope.h"
#include "editor/Editor.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

namespace pelto {

namespace {

QString fromUtf8View(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

VariableBinding::Binder& installedBinder() {
    static VariableBinding::Binder binder;
    return binder;
}

std::string_view typeSymbol(VariableType type) {
    switch (type) {
    case VariableType::color:
        return "color-palette";
    case VariableType::number:
        return "number";
    case VariableType::string:
        return "text-2";
    case VariableType::boolean:
        return "settings-toggle-1";
    }
    return "number";
}

} // namespace

namespace VariableBinding {

void setBinder(Binder binder) {
    installedBinder() = std::move(binder);
}

void apply(const FieldBinding& binding, const std::optional<std::string>& variableID) {
    if (const Binder& binder = installedBinder(); binder && binding.editor)
        binder(*binding.editor, variableID, binding.keys, binding.ids);
}

std::optional<VariableScope> scopeFor(std::string_view key) {
    using S = VariableScope;
    static constexpr std::pair<std::string_view, S> exact[] = {
        {"width", S::widthHeight},
        {"height", S::widthHeight},
        {"minWidth", S::widthHeight},
        {"maxWidth", S::widthHeight},
        {"minHeight", S::widthHeight},
        {"maxHeight", S::widthHeight},
        {"opacity", S::opacity},
        {"cornerRadius", S::cornerRadius},
        {"topLeftRadius", S::cornerRadius},
        {"topRightRadius", S::cornerRadius},
        {"bottomRightRadius", S::cornerRadius},
        {"bottomLeftRadius", S::cornerRadius},
        {"gap", S::gap},
        {"counterGap", S::gap},
        {"paddingTop", S::gap},
        {"paddingRight", S::gap},
        {"paddingBottom", S::gap},
        {"paddingLeft", S::gap},
        {"strokeWeight", S::strokeFloat},
        {"fontSize", S::fontSize},
        {"lineHeight", S::lineHeight},
        {"letterSpacing", S::letterSpacing},
        {"paragraphSpacing", S::paragraphSpacing},
        {"paragraphIndent", S::paragraphIndent},
        {"fontFamily", S::fontFamily},
        {"fontWeight", S::fontWeight},
        {"fontStyle", S::fontWeight},
    };
    for (const auto& [k, scope] : exact)
        if (key == k)
            return scope;
    if (key.starts_with("reactions/"))
        return S::duration;
    if (key.starts_with("effects/"))
        return S::effectFloat;
    return std::nullopt;
}

bool fits(const Variable& variable, std::string_view key) {
    const auto& scopes = variable.scopes;
    if (scopes.empty() || std::find(scopes.begin(), scopes.end(), VariableScope::allScopes) != scopes.end())
        return true;
    const std::optional<VariableScope> asked = scopeFor(key);
    return !asked || std::find(scopes.begin(), scopes.end(), *asked) != scopes.end();
}

std::vector<PickItem> items(const Document& document, const FieldBinding& binding) {
    struct Kept {
        std::size_t order;
        PickItem item;
    };
    std::vector<Kept> kept;
    constexpr std::size_t uncategorised = std::numeric_limits<std::size_t>::max();
    for (const VariableCollection& collection : document.collections) {
        for (const std::string& id : collection.variableIDs) {
            const auto it = document.variables.find(id);
            if (it == document.variables.end())
                continue;
            const Variable& v = it->second;
            if (v.type != binding.type || !fits(v, binding.key))
                continue;
            const std::optional<TokenCategory> category = tokenCategoryOf(v);
            const QString name = QString::fromStdString(v.name);
            QString subtitle;
            if (category)
                subtitle = QString::fromStdString(display(*category, Variables::resolve(document, v.id, {})));
            if (subtitle.isEmpty())
                subtitle = QString::fromStdString(collection.name);
            QString group = category ? fromUtf8View(title(*category)) : QStringLiteral("Other");
            if (const QString folder = SlashName::folder(name); !folder.isEmpty())
                group += QStringLiteral(" · ") + folder;
            kept.push_back(
                {category ? std::size_t(*category) : uncategorised,
                 PickItem{.id = QString::fromStdString(v.id),
                          .title = FieldBinding::shortName(name),
                          .subtitle = subtitle,
                          .symbol = fromUtf8View(category ? ThemeSym::symbol(*category) : typeSymbol(v.type)),
                          .swatch = std::nullopt,
                          .isSelected = binding.name && *binding.name == v.name,
                          .group = group}});
        }
    }
    // By category, then in the order of the walk.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.order < b.order; });
    std::vector<PickItem> out;
    out.reserve(kept.size());
    for (Kept& k : kept)
        out.push_back(std::move(k.item));
    return PickList::grouped(out);
}

std::vector<PickItem> items(const FieldBinding& binding) {
    return binding.editor ? items(binding.editor->document(), binding) : std::vector<PickItem>{};
}

// ---- The field's menu and list

Area::Area(MenuPanel::Session& menus, OverlayManager& overlays, QWidget& field,
           std::optional<FieldBinding> binding)
    : QObject(&field), menus_(menus), field_(field), binding_(std::move(binding)),
      overlay_(std::make_unique<OverlayController>(overlays, 240, OverlayPlacement::leftOfColumn)) {
    menu_ = new DarkContextMenuArea(menus_, field_, [this] { return entries(); });
}

Area::~Area() {
    if (overlay_ && overlay_->isOpen())
        overlay_->close();
    // The menu area asks this object for its entries: it must not outlive it.
    delete menu_.data();
}

std::vector<std::optional<DarkMenu::Item>> Area::entries() {
    if (!binding_)
        return {};
    std::vector<std::optional<DarkMenu::Item>> out;
    out.push_back(DarkMenu::Item{.title = QStringLiteral("Apply token…"),
                                 .symbol = QStringLiteral("variables"),
                                 .action = [self = QPointer<Area>(this)] {
                                     if (self)
                                         self->open();
                                 }});
    if (binding_->name)
        out.push_back(DarkMenu::Item{
            .title = QStringLiteral("Detach token"),
            .symbol = QStringLiteral("broken-chain-link-1"),
            .action = [binding = *binding_] { VariableBinding::apply(binding, std::nullopt); }});
    return out;
}

void Area::cover(QWidget& part) {
    menu_->cover(part);
}

bool Area::isOpen() const {
    return overlay_->isOpen();
}

void Area::open() {
    if (!binding_ || overlay_->isOpen())
        return;
    auto list = std::make_unique<PickList>(PickList::Options{
        .title = QStringLiteral("Search"),
        .items = items(*binding_),
        .emptyText = QStringLiteral("No matching tokens in this file"),
        .footer = std::nullopt,
        .header = QStringLiteral("Tokens"),
        .initialQuery = {},
        .onPick =
            [self = QPointer<Area>(this)](const QString& id) {
                if (!self || !self->binding_)
                    return;
                const FieldBinding binding = *self->binding_;
                self->overlay_->close();
                VariableBinding::apply(binding, id.toStdString());
            },
    });
    list_ = list.get();
    overlay_->setContent(std::move(list));
    overlay_->show(&field_);
}

} // namespace VariableBinding

} // namespace pelto
