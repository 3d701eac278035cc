#include "ui/inspector/ShaderSections.h"

#include "editor/Editor.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/inspector/DesignTab.h"
#include "ui/inspector/EffectEdits.h"
#include "ui/inspector/InspectorForms.h"
#include "ui/inspector/ShaderParameters.h"

#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace pelto {

std::vector<std::pair<std::size_t, ShaderSettings>> ShaderSection::shaders(const DesignSnapshot::Effects& s) {
    std::vector<std::pair<std::size_t, ShaderSettings>> out;
    const bool styled = s.style.isMixed() || (s.style.value() && s.style.value()->has_value());
    if (!s.shaderable || styled || !s.effects.value()) {
        return out;
    }
    const std::vector<Effect>& effects = *s.effects.value();
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (effects[i].kind == EffectKind::shader && effects[i].visible) {
            out.emplace_back(i, effects[i].shaderSettings());
        }
    }
    return out;
}

ShaderSection::ShaderSection(SectionContext context, std::size_t index, const ShaderSettings& settings,
                             QString title, QWidget* parent)
    : QWidget(parent), context_(context), index_(index) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Editor& editor = context_.editor;
    kind_ = new MenuField<ShaderKind>(context_.menus, {});
    parameters_ = new ShaderParameters(
        context_, settings,
        [&editor, index](const std::string& name, NumberEdit::Phase phase,
                         const std::function<void(ShaderSettings&)>& change) {
            ShaderParameters::editEffect(editor, index, name, phase, change);
        },
        [&editor, index]() -> std::optional<ShaderSettings> {
            for (const NodeID id : editor.selection()) {
                const Node* node = editor.document().find(id);
                if (node == nullptr || node->kind == NodeKind::slice) {
                    continue;
                }
                if (index < node->effects->size() && (*node->effects)[index].kind == EffectKind::shader) {
                    return (*node->effects)[index].shaderSettings();
                }
                return std::nullopt;
            }
            return std::nullopt;
        });
    QWidget* kind = kind_;
    QWidget* parameters = parameters_;
    section_ = new InspectorSection({.title = title}, [kind, parameters]() -> QWidget* {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        rows->addWidget(new FullRow(kind));
        auto* params = new QWidget;
        auto* paramsLayout = new QHBoxLayout(params);
        paramsLayout->setContentsMargins(0, 0, FullRow::trailing, 0);
        paramsLayout->addWidget(parameters);
        rows->addWidget(params);
        return content;
    });
    column->addWidget(section_);
    setSettings(settings, title);
}

void ShaderSection::setSettings(const ShaderSettings& settings, QString title) {
    section_->setOptions({.title = std::move(title)});
    Editor& editor = context_.editor;
    const std::size_t index = index_;
    std::vector<MenuOption<ShaderKind>> options;
    for (std::size_t k = 0; k < EnumNames<ShaderKind>::names.size(); ++k) {
        const auto kind = static_cast<ShaderKind>(k);
        options.push_back({kind, EffectEdits::shaderTitle(kind), false});
    }
    kind_->setOptions({.title = EffectEdits::shaderTitle(settings.kind),
                       .options = options,
                       .selection = settings.kind,
                       .onSelect = [&editor, index](ShaderKind kind) {
                           editor.update("Shader type", std::nullopt, [&](Node& node) {
                               if (node.kind == NodeKind::slice || index >= node.effects->size()) {
                                   return;
                               }
                               EffectChoice::shader(kind).apply(node.effects.write()[index]);
                               node.effectStyle.reset();
                           });
                       }});
    parameters_->setSettings(settings);
    section_->updateGeometry();
}

ShaderSections::ShaderSections(SectionContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

ShaderSections* ShaderSections::install(SectionSlot& slot, SectionContext context) {
    auto* sections = new ShaderSections(context);
    slot.setContent(sections);
    slot.update = recordUpdate<DesignSnapshot::Effects>(
        slot, [](const DesignSnapshot& s) -> const DesignSnapshot::Effects& { return s.effects; },
        [guarded = QPointer(sections)](const DesignSnapshot::Effects& record) {
            if (guarded) {
                guarded->setRecord(record);
            }
        });
    return sections;
}

void ShaderSections::setRecord(const DesignSnapshot::Effects& record) {
    const auto shaders = ShaderSection::shaders(record);
    // Sections follow their effect by index: one whose index moved is made again.
    bool same = shaders.size() == sections_.size();
    for (std::size_t i = 0; same && i < shaders.size(); ++i) {
        same = sections_[i]->index() == shaders[i].first;
    }
    if (!same) {
        for (ShaderSection* s : sections_) {
            delete s;
        }
        sections_.clear();
    }
    for (std::size_t i = 0; i < shaders.size(); ++i) {
        const QString title = shaders.size() == 1 ? QStringLiteral("Shader")
                                                  : QStringLiteral("Shader ") + QString::number(i + 1);
        if (same) {
            sections_[i]->setSettings(shaders[i].second, title);
        } else {
            auto* section = new ShaderSection(context_, shaders[i].first, shaders[i].second, title);
            layout()->addWidget(section);
            sections_.push_back(section);
        }
    }
    setVisible(!shaders.empty());
    updateGeometry();
}

} // namespace pelto
