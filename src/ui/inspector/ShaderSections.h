#pragma once

// The shader sections of the Design tab: one section per visible shader effect of the selection's
// shared effect list, above the fill section, each a "Shader type" menu and the shader's parameters.
// None is shown for selections whose effect lists differ, that use an effect style, or that hold a
// line or a group.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/SectionContext.h"

#include <QWidget>

#include <utility>
#include <vector>

namespace pelto {

class InspectorSection;
class SectionSlot;
class ShaderParameters;
template <typename T> class MenuField;

class ShaderSection final : public QWidget {
public:
    ShaderSection(SectionContext context, std::size_t index, const ShaderSettings& settings, QString title,
                  QWidget* parent = nullptr);
    void setSettings(const ShaderSettings& settings, QString title);
    [[nodiscard]] std::size_t index() const { return index_; }
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    [[nodiscard]] MenuField<ShaderKind>& kindMenu() const { return *kind_; }
    [[nodiscard]] ShaderParameters& parameters() const { return *parameters_; }

    /// The sections to show: (index, settings) of each visible shader effect.
    [[nodiscard]] static std::vector<std::pair<std::size_t, ShaderSettings>>
    shaders(const DesignSnapshot::Effects& s);

private:
    SectionContext context_;
    std::size_t index_;
    InspectorSection* section_;
    MenuField<ShaderKind>* kind_;
    ShaderParameters* parameters_;
};

/// The slot's content: the list of shader sections.
class ShaderSections final : public QWidget {
public:
    explicit ShaderSections(SectionContext context, QWidget* parent = nullptr);
    static ShaderSections* install(SectionSlot& slot, SectionContext context);
    void setRecord(const DesignSnapshot::Effects& record);
    [[nodiscard]] const std::vector<ShaderSection*>& sections() const { return sections_; }

private:
    SectionContext context_;
    std::vector<ShaderSection*> sections_;
};

} // namespace pelto
