#pragma once

// The editor of every parameter of a shader effect's kind: sliders, segments, menus and colours, each
// captioned with the parameter's title, which is also the undo name of its edits. It is the shader
// page of the effect settings overlay and the body of each shader section. The owner says how a change
// reaches the effect (`Edit`) and how to read the effect's settings again (`Live`, for the colour
// editor, which follows the document while it is open).

#include "core/model/ShaderSettings.h"
#include "ui/controls/NumberEdit.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelto {

class OverlayHost;
class PaintEditor;
class PaintField;

class ShaderParameters final : public QWidget {
public:
    using Edit = std::function<void(const std::string& name, NumberEdit::Phase,
                                    const std::function<void(ShaderSettings&)>&)>;
    using Live = std::function<std::optional<ShaderSettings>()>;

    ShaderParameters(SectionContext context, ShaderSettings settings, Edit edit, Live live,
                     QWidget* parent = nullptr);
    ~ShaderParameters() override;

    /// New settings from the owner; the rows are rebuilt only for another kind.
    void setSettings(const ShaderSettings& settings);

    /// The write path of a shader effect at `index` of the selected layers: each layer with a shader
    /// effect there passes its settings through `change`; commits `name` on the commit phase.
    static void editEffect(Editor& editor, std::size_t index, const std::string& name,
                           NumberEdit::Phase phase, const std::function<void(ShaderSettings&)>& change);
    /// The option a stored choice shows: rounded, within the options.
    [[nodiscard]] static int shownChoice(double value, std::size_t options);

    /// The control row of a parameter while it shows.
    [[nodiscard]] QWidget* row(const std::string& key) const;
    [[nodiscard]] PaintField* colorField(const std::string& key) const;
    [[nodiscard]] std::optional<std::string> colorOpen() const { return colorOpen_; }
    void toggleColor(const std::string& key);
    [[nodiscard]] PaintEditor* colorEditor() const;

private:
    void rebuild();
    void refresh();

    SectionContext context_;
    ShaderSettings settings_;
    Edit edit_;
    Live live_;
    std::optional<ShaderKind> builtKind_;
    std::vector<std::function<void(const ShaderSettings&)>> refreshers_;
    std::map<std::string, QWidget*> rows_;
    std::map<std::string, PaintField*> colorFields_;
    std::map<std::string, OverlayHost*> colorHosts_;
    std::optional<std::string> colorOpen_;
    QPointer<PaintEditor> colorEditor_;
};

} // namespace pelto
