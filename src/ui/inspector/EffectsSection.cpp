#include "ui/inspector/EffectsSection.h"

#include "core/document/styles/Styles.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/OverlayHost.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/EffectSettings.h"
#include "ui/inspector/StackRows.h"
#include "ui/inspector/StyleButton.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace pelto {

/// One row's content: the kind menu and the settings button on the field fill.
struct EffectsSection::Row final : public QWidget {
    Row(MenuPanel::Session& menus) {
        kind = new MenuField<EffectChoice>(menus, {}, this);
        settings = new IconButton({.symbol = QStringLiteral("settings-slider-hor"), .size = 32}, this);
    }
    void resizeEvent(QResizeEvent*) override {
        kind->setGeometry(0, 0, std::max(0, width() - 32), 32);
        settings->setGeometry(width() - 32, 0, 32, 32);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DS::Color::field.resolve(appearanceOf(palette())));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

    MenuField<EffectChoice>* kind;
    IconButton* settings;
    OverlayHost* host = nullptr;
};

EffectsSection::EffectsSection(SectionContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection({.isEmpty = true}, [this]() -> QWidget* { return build(); });
    column->addWidget(section_);
    StyleButton::install(*section_, context_, StyleSlot::effect);
    setRecord({});
}

EffectsSection::~EffectsSection() {
    if (StackRows* list = rows()) {
        list->forEachBuilt([](std::size_t, StackRow& stackRow) {
            auto& row = static_cast<Row&>(stackRow.content());
            if (row.host) {
                row.host->setPresented(false);
            }
        });
    }
}

EffectsSection* EffectsSection::install(SectionSlot& slot, SectionContext context) {
    auto* section = new EffectsSection(context);
    slot.setContent(section);
    slot.update = recordUpdate<DesignSnapshot::Effects>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Effects& { return s.effects; },
        [guarded = QPointer(section)](const DesignSnapshot::Effects& record) {
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return section;
}

QWidget* EffectsSection::build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* mixed = new QLabel(QStringLiteral("Click + to replace mixed content"));
    mixed->setObjectName(QStringLiteral("mixed"));
    mixed->setFont(DS::Font::body().font());
    mixed->setFixedHeight(32);
    followToken(*mixed, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(mixed);
    MenuPanel::Session& menus = context_.menus;
    auto* list = new StackRows(*section_, [&menus] { return new Row(menus); });
    list->setObjectName(QStringLiteral("effectRows"));
    // Rows are made as they come into view (a layer may carry thousands of effects); the row whose
    // settings are open stays.
    list->setBinder([this](StackRow& row, std::size_t index) { bindRow(row, index); });
    list->keeps = [this](std::size_t index) { return open_ == index; };
    column->addWidget(list);
    return content;
}

StackRows* EffectsSection::rows() const {
    QWidget* content = section_->content();
    return content ? content->findChild<StackRows*>(QStringLiteral("effectRows")) : nullptr;
}

MenuFieldBase& EffectsSection::kindMenu(std::size_t index) const {
    return *static_cast<Row&>(rows()->row(index).content()).kind;
}

IconButton& EffectsSection::settingsButton(std::size_t index) const {
    return *static_cast<Row&>(rows()->row(index).content()).settings;
}

EffectSettings* EffectsSection::settings() const {
    return settings_.data();
}

void EffectsSection::toggle(std::size_t index) {
    open_ = open_ == index ? std::nullopt : std::optional(index);
    refresh();
}

void EffectsSection::setRecord(const DesignSnapshot::Effects& record) {
    record_ = record;
    if (StyleButton* styles = StyleButton::of(*section_)) {
        styles->setCurrent(record.style);
    }
    const bool empty = record.effects.value() && record.effects.value()->empty();
    const bool mixed = record.effects.isMixed();
    Editor& editor = context_.editor;
    section_->setOptions({.title = QStringLiteral("Effects"),
                          .isEmpty = empty,
                          .addHelp = QStringLiteral("Add effect"),
                          .onAdd = [&editor, mixed] {
                              editor.update("Add effect", std::nullopt,
                                            [&](Node& node) { EffectEdits::add(node, mixed); });
                          }});
    refresh();
}

void EffectsSection::refresh() {
    StackRows* list = rows();
    if (list == nullptr) {
        open_.reset();
        return;
    }
    const bool mixed = record_.effects.isMixed();
    list->parentWidget()->findChild<QLabel*>(QStringLiteral("mixed"))->setVisible(mixed);
    effects_ = record_.effects.value().value_or(std::vector<Effect>{});
    const std::size_t count = effects_.size();
    if (open_ && *open_ >= count) {
        open_.reset();
    }
    list->setCount(count);
    // The open one's row is made when it is not in view, so its overlay has an anchor.
    if (open_) {
        (void)list->row(*open_);
    }
    list->forEachBuilt([this](std::size_t i, StackRow& stackRow) {
        auto& row = static_cast<Row&>(stackRow.content());
        const bool wanted = open_ == i;
        if (row.host && row.host->isPresented() != wanted) {
            row.host->setPresented(wanted);
        }
    });
    list->setGeometry(0, mixed ? 32 : 0, list->parentWidget()->width(), list->sizeHint().height());
    list->parentWidget()->updateGeometry();
    section_->updateGeometry();
}

void EffectsSection::bindRow(StackRow& stackRow, std::size_t i) {
    Editor& editor = context_.editor;
    const std::size_t count = effects_.size();
    if (i >= count) {
        return;
    }
    const bool shaderable = record_.shaderable;
    const Effect& effect = effects_[i];
    auto& row = static_cast<Row&>(stackRow.content());
    row.kind->setOptions({.title = EffectEdits::displayTitle(effect),
                          .options = EffectChoice::effectOptions(),
                          .selection = EffectChoice::of(effect),
                          .plain = true,
                          .onSelect = [&editor, i](EffectChoice choice) {
                              if (choice.which == EffectChoice::Case::effect) {
                                  EffectEdits::setKind(editor, i, choice.effectKind);
                                  editor.commit("Effect type", false);
                              }
                          }});
    row.settings->setOptions({.symbol = QStringLiteral("settings-slider-hor"),
                              .help = QStringLiteral("Effect settings"),
                              .size = 32,
                              .highlight = open_ == i,
                              .action = [this, i] { toggle(i); }});
    if (row.host == nullptr) {
        row.host = new OverlayHost(context_.overlays, *row.settings, EffectSettings::overlayWidth,
                                   OverlayPlacement::leftOfColumn);
        row.host->onPresentedChanged = [this, i](bool presented) {
            if (!presented && open_ == i) {
                open_.reset();
                refresh();
            }
        };
    }
    row.host->content = [this, i, shaderable]() -> std::unique_ptr<QWidget> {
        auto settings = std::make_unique<EffectSettings>(context_, i, shaderable);
        settings_ = settings.get();
        return settings;
    };
    const bool visible = effect.visible;
    stackRow.setOptions({.visible = visible,
                         .index = int(i),
                         .count = int(count),
                         .pitch = 40,
                         .onMove =
                             [&editor, count](int from, int to) {
                                 editor.update("Reorder effects", std::nullopt, [&](Node& node) {
                                     EffectEdits::move(node, count, std::size_t(from), std::size_t(to));
                                 });
                             },
                         .onToggle =
                             [&editor, i] {
                                 EffectEdits::edit(editor, "Toggle effect", NumberEdit::Phase::commit, i,
                                                   [](Effect& e) { e.visible = !e.visible; });
                             },
                         .onRemove =
                             [&editor, i] {
                                 editor.update("Remove effect", std::nullopt,
                                               [i](Node& node) { EffectEdits::remove(node, i); });
                             }});
}

} // namespace pelto
