#include "ui/inspector/HeaderSection.h"

#include "commands/ComponentCommands.h"
#include "commands/Grouping.h"
#include "commands/Renaming.h"
#include "commands/Setters.h"
#include "commands/VectorOps.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/LinkButton.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/inspector/FramePresets.h"
#include "ui/inspector/LazyRows.h"
#include "ui/inspector/SwapIndex.h"
#include "ui/inspector/SwapInstancePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pelto {
namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void colourText(QLabel& label, const DSColor& colour) {
    followToken(label, QPalette::WindowText, colour);
}

QLabel* plainLabel(const DSFont& font) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    return label;
}

/// A title and a chevron on a rounded hover fill: the kind button, the instance's component button and
/// the component picker. The whole rectangle takes clicks.
class ChevronButton final : public ClickArea {
public:
    ChevronButton(const DSFont& font, bool filled, std::function<void()> action, QWidget* parent = nullptr)
        : ClickArea(parent), font_(font), filled_(filled), action_(std::move(action)) {
        setFixedHeight(32);
    }
    void setTitle(QString title) {
        title_ = std::move(title);
        if (!filled_) {
            // A title button is as wide as its title; a long name gives way to the row's other controls.
            setMinimumWidth(std::min(sizeHint().width(), 120));
            setMaximumWidth(sizeHint().width());
        }
        updateGeometry();
        update();
    }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void setLit(bool lit) {
        lit_ = lit;
        update();
    }
    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] QSize sizeHint() const override {
        return {8 + QFontMetrics(font_.font()).horizontalAdvance(title_) + 4 + 16 + 8, 32};
    }

protected:
    void clicked() override {
        if (action_) {
            const auto run = action_;
            run();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (filled_ || lit_ || isHovering()) {
            p.setPen(Qt::NoPen);
            p.setBrush((filled_ && !(lit_ || isHovering()) ? DS::Color::field : DS::Color::fieldHover)
                           .resolve(look));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const double icon = AppIcons::side(DS::Icon::xs().size());
        p.setFont(font_.font());
        p.setPen(DS::Color::text.resolve(look));
        const int textWidth = std::max(0, width() - 16 - int(icon) - 4);
        p.drawText(QRect(8, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(title_, Qt::ElideRight, textWidth));
        const double x = filled_ ? width() - 8 - icon
                                 : std::min<double>(8 + QFontMetrics(p.font()).horizontalAdvance(title_) + 4,
                                                    width() - 8 - icon);
        AppIcons::paint(p, "chevron-bottom", QRectF(x, (height() - icon) / 2, icon, icon),
                        (filled_ ? DS::Color::textTertiary : DS::Color::textSecondary).resolve(look));
    }

private:
    const DSFont& font_;
    bool filled_;
    bool lit_ = false;
    std::function<void()> action_;
    QString title_;
};

} // namespace

QString HeaderSection::kindLabel(const DesignSnapshot::Header& s) {
    const auto& kind = s.kind.value();
    if (s.count < 2) {
        return kind ? fromView(displayName(*kind)) : QString();
    }
    if (!kind) {
        return QStringLiteral("Mixed");
    }
    return QString::number(s.count) + QStringLiteral(" × ") + fromView(displayName(*kind));
}

QString HeaderSection::propertyLabel(const std::string& name) {
    const QStringList pieces = QString::fromStdString(name).split(QLatin1Char('#'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString::fromStdString(name) : pieces.front();
}

std::vector<std::optional<DarkMenu::Item>> HeaderSection::kindMenu() const {
    const auto& kind = s_.kind.value();
    const auto item = [this, &kind](const char* title, const char* symbol, const char* shortcut, NodeKind k) {
        return DarkMenu::Item{.title = QString::fromUtf8(title),
                              .symbol = QString::fromUtf8(symbol),
                              .shortcut = QString::fromUtf8(shortcut),
                              .checked = kind == k,
                              .action = [this, k] { commands::convertSelection(editor_, k); }};
    };
    std::vector<std::optional<DarkMenu::Item>> out{
        item("Section", "layout-top", "⌥⌘S", NodeKind::section),
        item("Frame", "hashtag", "⌥⌘G", NodeKind::frame),
        item("Group", "square-placeholder-dashed", "⌘G", NodeKind::group)};
    if (kind == NodeKind::frame) {
        for (auto& entry : FramePresets::menuEntries([this](const FramePresets::Preset& p) {
                 commands::resizeSelection(editor_, Size{p.width, p.height});
             })) {
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<std::optional<DarkMenu::Item>> HeaderSection::booleanMenu() const {
    const auto op = [this](const char* title, const char* shortcut, BooleanOp o) {
        return DarkMenu::Item{.title = QString::fromUtf8(title),
                              .shortcut = QString::fromUtf8(shortcut),
                              .action = [this, o] { commands::booleanOperation(editor_, o); }};
    };
    return {op("Union", "⌥⇧U", BooleanOp::union_),
            op("Subtract", "⌥⇧S", BooleanOp::subtract),
            op("Intersect", "⌥⇧I", BooleanOp::intersect),
            op("Exclude", "⌥⇧E", BooleanOp::exclude),
            std::nullopt,
            DarkMenu::Item{.title = QStringLiteral("Flatten"),
                           .shortcut = QStringLiteral("⌥⇧F"),
                           .action = [this] { commands::flattenSelection(editor_); }}};
}

std::vector<std::optional<DarkMenu::Item>> HeaderSection::instanceMenu() const {
    const bool outside = !s_.insideInstance;
    return {DarkMenu::Item{.title = QStringLiteral("Create component"),
                           .symbol = QStringLiteral("components-filled"),
                           .shortcut = QStringLiteral("⌥⌘K"),
                           .enabled = outside,
                           .action = [this] { commands::createComponent(editor_); }},
            DarkMenu::Item{.title = QStringLiteral("Detach instance"),
                           .symbol = QStringLiteral("broken-chain-link-1"),
                           .shortcut = QStringLiteral("⌥⌘B"),
                           .enabled = outside,
                           .action = [this] { commands::detachInstances(editor_); }},
            std::nullopt,
            DarkMenu::Item{.title = QStringLiteral("Go to main component"),
                           .symbol = QStringLiteral("keyframe"),
                           .action = [this] { commands::goToMainComponent(editor_); }},
            DarkMenu::Item{.title = QStringLiteral("Reset all changes"),
                           .symbol = QStringLiteral("arrow-rotate-counter-clockwise"),
                           .enabled = s_.hasOverrides,
                           .action = [this] { commands::resetOverrides(editor_); }}};
}

HeaderSection::HeaderSection(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                             QWidget* parent)
    : QWidget(parent), editor_(editor), menus_(menus), overlays_(overlays) {
    setObjectName(QStringLiteral("HeaderSection"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(16, 4, 16, 16);
    rows->setSpacing(8);

    kindRow_ = new QWidget;
    kindRow_->setFixedHeight(40);
    auto* kindRow = new QHBoxLayout(kindRow_);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(2);
    auto* kindButton = new ChevronButton(DS::Font::bodyStrong(), false, [this] { openKindMenu(); });
    kindButton->setToolTip(QStringLiteral("Change layer type"));
    kindButton_ = kindButton;
    // No negative spacing to pull the button's fill out to the left: the layout does not move the
    // button for it, and takes the 6 points off the plain title instead, cutting its last letter.
    kindRow->addWidget(kindButton_);
    kindText_ = plainLabel(DS::Font::bodyStrong());
    kindRow->addWidget(kindText_);
    kindRow->addStretch(1);
    actions_ = new QWidget;
    auto* actions = new QHBoxLayout(actions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    actions->addWidget(new IconButton({.symbol = QStringLiteral("components-filled"),
                                       .help = QStringLiteral("Create component  Alt+Ctrl+K"),
                                       .size = 32,
                                       .action = [this] { commands::createComponent(editor_); }}));
    actions->addWidget(new IconMenu(menus_, QStringLiteral("boolean-group-union"),
                                    QStringLiteral("Boolean operations"), [this] { return booleanMenu(); }));
    actions->addWidget(new IconButton({.symbol = QStringLiteral("circle-half-fill"),
                                       .help = QStringLiteral("Use as mask  Meta+Ctrl+M"),
                                       .size = 32,
                                       .action = [this] { commands::useAsMask(editor_); }}));
    kindRow->addWidget(actions_);
    rows->addWidget(kindRow_);

    instanceHeader_ = new QWidget;
    auto* instanceRows = new QVBoxLayout(instanceHeader_);
    instanceRows->setContentsMargins(0, 0, 0, 0);
    instanceRows->setSpacing(0);
    auto* top = new QWidget;
    top->setFixedHeight(40);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(2);
    auto* component = new ChevronButton(DS::Font::bodyStrong(), false,
                                        [this] { swapHost_->setPresented(!swapHost_->isPresented()); });
    component->setToolTip(QStringLiteral("Swap instance"));
    componentButton_ = component;
    topRow->addSpacing(-8);
    topRow->addWidget(componentButton_);
    topRow->addStretch(1);
    options_ = new IconMenu(menus_, QStringLiteral("dot-grid-1x3-horizontal"),
                            QStringLiteral("Instance options"), [this] { return instanceMenu(); });
    topRow->addWidget(options_);
    instanceRows->addWidget(top);
    auto* from = new QWidget;
    auto* fromRow = new QHBoxLayout(from);
    fromRow->setContentsMargins(0, 0, 0, 0);
    fromRow->setSpacing(4);
    auto* fromLabel = plainLabel(DS::Font::body());
    fromLabel->setText(QStringLiteral("From this file"));
    colourText(*fromLabel, DS::Color::textSecondary);
    fromRow->addWidget(fromLabel);
    fromRow->addStretch(1);
    fromRow->addWidget(new IconButton({.symbol = QStringLiteral("keyframe"),
                                       .help = QStringLiteral("Go to main component"),
                                       .size = 32,
                                       .action = [this] { commands::goToMainComponent(editor_); }}));
    instanceRows->addWidget(from);
    rows->addWidget(instanceHeader_);
    swapHost_ = new OverlayHost(overlays_, *componentButton_, SwapInstancePanel::width,
                                OverlayPlacement::leftOfColumn);
    swapHost_->content = [this]() -> std::unique_ptr<QWidget> {
        return std::make_unique<SwapInstancePanel>(
            editor_, s_.componentID, std::vector<NodeID>{}, [this](NodeID id) {
                // The overlay closes before the swap, so the swap's refresh finds it gone.
                swapHost_->setPresented(false);
                static_cast<ChevronButton*>(componentButton_)->setLit(false);
                commands::swapInstance(editor_, id);
            });
    };
    swapHost_->onPresentedChanged = [this](bool open) {
        static_cast<ChevronButton*>(componentButton_)->setLit(open);
    };

    name_ = new TextInput(true);
    name_->setToolTip(QStringLiteral("Layer name"));
    name_->field().setFont(DS::Font::bodyMedium().font());
    name_->field().onCommit = [this](const QString& text) {
        if (s_.ids.empty()) {
            return;
        }
        if (const auto name = commands::renamer::typedName(text.toStdString())) {
            commands::rename(editor_, s_.ids[0], *name);
        }
    };
    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 40, 0);
    nameLayout->addWidget(name_);
    rows->addWidget(nameRow);

    props_ = new LazyRows([this](std::size_t index) { return propertyRow(index); });
    rows->addWidget(props_);

    description_ = new TextInput(true);
    description_->setPlaceholder(QStringLiteral("Component description"));
    description_->field().onCommit = [this](const QString& text) {
        const std::string description = text.toStdString();
        editor_.update("Edit description", std::nullopt,
                       [description](Node& n) { n.componentDescription = description; });
    };
    auto* descriptionRow = new QWidget;
    auto* descriptionLayout = new QHBoxLayout(descriptionRow);
    descriptionLayout->setContentsMargins(0, 0, 40, 0);
    descriptionLayout->addWidget(description_);
    rows->addWidget(descriptionRow);

    note_ = plainLabel(DS::Font::small());
    note_->setText(QStringLiteral("Layer of an instance: changes are saved as overrides."));
    note_->setWordWrap(true);
    colourText(*note_, DS::Color::textSecondary);
    rows->addWidget(note_);
    reset_ = new LinkButton(QStringLiteral("Reset changes"), [this] { commands::resetOverrides(editor_); });
    rows->addWidget(reset_, 0, Qt::AlignLeft);
    refresh();
}

HeaderSection::~HeaderSection() {
    swapHost_->setPresented(false);
}

void HeaderSection::setRecord(const DesignSnapshot::Header& s) {
    s_ = s;
    refresh();
}

void HeaderSection::openKindMenu() {
    menu_ = DarkMenu::menu(kindMenu());
    DarkMenu::popUp(menus_, *menu_, kindButton_, nullptr);
}

void HeaderSection::refresh() {
    const auto& kind = s_.kind.value();
    const QString label = kindLabel(s_);
    kindRow_->setVisible(!s_.isInstance);
    instanceHeader_->setVisible(s_.isInstance);
    const bool convertible =
        kind && (*kind == NodeKind::frame || *kind == NodeKind::group || *kind == NodeKind::section);
    kindButton_->setVisible(convertible);
    kindText_->setVisible(!convertible);
    static_cast<ChevronButton*>(kindButton_)->setTitle(label);
    kindText_->setText(label);
    colourText(*kindText_, kind && isComponentLike(*kind) ? DS::Color::component : DS::Color::text);
    actions_->setVisible(!s_.insideInstance);

    if (s_.isInstance) {
        static_cast<ChevronButton*>(componentButton_)
            ->setTitle(QString::fromStdString(ComponentNames::title(s_.componentID, editor_.document())));
        options_->setMenuEnabled(true);
    } else if (swapHost_->isPresented()) {
        swapHost_->setPresented(false);
    }

    name_->parentWidget()->setVisible(s_.count == 1 && !s_.isInstance);
    name_->setText(s_.name.value() ? QString::fromStdString(*s_.name.value()) : QString());
    description_->parentWidget()->setVisible(s_.isComponent);
    description_->setText(QString::fromStdString(s_.description));
    note_->setVisible(s_.insideInstance && !s_.isInstance);
    reset_->setVisible(s_.insideInstance && !s_.isInstance && s_.hasOverrides);
    props_->setVisible(s_.isInstance);
    if (s_.isInstance && s_.props != shownProps_) {
        const bool sameDefinitions =
            std::equal(s_.props.begin(), s_.props.end(), shownProps_.begin(), shownProps_.end(),
                       [](const DesignSnapshot::Header::Prop& a, const DesignSnapshot::Header::Prop& b) {
                           return a.def == b.def;
                       });
        if (sameDefinitions) {
            updatePropertyValues();
        } else {
            rebuildProperties();
        }
    }
}

std::vector<std::string> HeaderSection::variantEntries(const std::vector<std::string>& options,
                                                       const std::string& current) {
    // A file can list any number of options; a menu of a hundred thousand entries cannot be used.
    std::vector<std::string> out(options.begin(),
                                 options.begin() + std::ptrdiff_t(std::min(options.size(), menuOptionLimit)));
    if (!current.empty() && std::find(out.begin(), out.end(), current) == out.end() &&
        std::find(options.begin(), options.end(), current) != options.end()) {
        out.push_back(current);
    }
    return out;
}

void HeaderSection::rebuildProperties() {
    shownProps_ = s_.props;
    props_->reset(shownProps_.size());
}

void HeaderSection::updatePropertyValues() {
    // Only values changed: a text row takes its new value in place, so the field being typed in keeps
    // the keyboard and a long text is not laid out in a new field; other rows are made again.
    const std::vector<DesignSnapshot::Header::Prop> before = std::exchange(shownProps_, s_.props);
    for (std::size_t i = 0; i < shownProps_.size(); ++i) {
        if (before[i].value == shownProps_[i].value) {
            continue;
        }
        QWidget* row = props_->row(i);
        TextInput* input = nullptr;
        if (row && shownProps_[i].def.type == ComponentPropertyType::text) {
            // The input has no meta-object of its own: findChild would answer any widget.
            for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (auto* found = dynamic_cast<TextInput*>(w)) {
                    input = found;
                }
            }
        }
        if (input) {
            input->setText(shownText(i));
        } else {
            props_->remake(i);
        }
    }
}

std::optional<QString> HeaderSection::heldText(const std::string& id) const {
    const Node* instance = s_.ids.empty() ? nullptr : editor_.document().find(s_.ids.front());
    if (!instance) {
        return std::nullopt;
    }
    const auto own = instance->propValues->find(id);
    if (own == instance->propValues->end() || !own->second.stringValue()) {
        return std::nullopt;
    }
    return QString::fromStdString(*own->second.stringValue());
}

QString HeaderSection::shownText(std::size_t index) const {
    const PropValue& value = shownProps_[index].value;
    return value.stringValue() ? QString::fromStdString(*value.stringValue()) : QString();
}

QWidget* HeaderSection::propertyRow(std::size_t index) {
    if (index >= shownProps_.size()) {
        return nullptr;
    }
    const DesignSnapshot::Header::Prop& prop = shownProps_[index];
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 40, 0);
    layout->setSpacing(8);
    auto* label = plainLabel(DS::Font::body());
    label->setText(propertyLabel(prop.def.name));
    colourText(*label, DS::Color::textSecondary);
    layout->addWidget(label, 1);
    const std::string id = prop.def.id;
    QWidget* control = nullptr;
    switch (prop.def.type) {
    case ComponentPropertyType::boolean: {
        const bool on = prop.value.boolValue() && *prop.value.boolValue();
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new MiniSwitch(on, [this, id](bool isOn) {
            commands::setComponentProperty(editor_, id, PropValue::makeBool(isOn));
        }));
        h->addStretch(1);
        control = holder;
        break;
    }
    case ComponentPropertyType::text: {
        auto* input = new TextInput(true);
        input->setText(shownText(index));
        input->field().onCommit = [this, id, input](const QString& text) {
            // A refused text (longer than a text layer holds) is said on the window, and the field goes
            // back to the value the instance kept; a taken one is shown as the instance now holds it.
            if (editor_.attempt([&] {
                    commands::setComponentProperty(editor_, id, PropValue::makeString(text.toStdString()));
                }))
                if (const std::optional<QString> held = heldText(id))
                    input->setText(*held);
        };
        control = input;
        break;
    }
    case ComponentPropertyType::variant: {
        const std::string current = prop.value.stringValue() ? *prop.value.stringValue() : std::string();
        std::vector<MenuOption<std::string>> options;
        for (const std::string& o : variantEntries(prop.def.options, current)) {
            options.push_back({o, QString::fromStdString(o)});
        }
        control = new MenuField<std::string>(
            menus_, {.title = current.empty() ? QStringLiteral("—") : QString::fromStdString(current),
                     .options = std::move(options),
                     .selection = current,
                     .onSelect = [this, id](std::string o) {
                         commands::setComponentProperty(editor_, id, PropValue::makeString(std::move(o)));
                     }});
        break;
    }
    case ComponentPropertyType::instanceSwap: {
        const NodeID* chosen = prop.value.nodeValue();
        const Node* node = chosen ? editor_.document().find(*chosen) : nullptr;
        auto* picker = new ChevronButton(DS::Font::body(), true, {});
        picker->setToolTip(QStringLiteral("Swap instance"));
        picker->setTitle(node ? QString::fromStdString(ComponentNames::leaf(node->name))
                              : QStringLiteral("Choose…"));
        auto* host =
            new OverlayHost(overlays_, *picker, SwapInstancePanel::width, OverlayPlacement::leftOfColumn);
        const std::optional<NodeID> current = chosen ? std::optional(*chosen) : std::nullopt;
        const std::vector<NodeID> preferred = prop.def.preferred;
        host->content = [this, host, current, preferred, id]() -> std::unique_ptr<QWidget> {
            return std::make_unique<SwapInstancePanel>(
                editor_, current, preferred, [this, host, id](NodeID picked) {
                    host->setPresented(false);
                    commands::setComponentProperty(editor_, id, PropValue::makeNode(picked));
                });
        };
        picker->setAction([host] { host->setPresented(!host->isPresented()); });
        control = picker;
        break;
    }
    }
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(control, 1);
    return row;
}

} // namespace pelto
