#pragma once

// The value editors of one shared style, shown under the name and description of the create and edit
// overlays: the paint editor on a colour style's last paint, font and type fields for a text style,
// effect rows and guide rows. The view never touches the document: it reads the style through `get`
// and hands every change with its phase to `set`, so the same editors serve a draft and a stored style.
// It holds no state of its own and is rebuilt from `get` on `refresh`.

#include "core/model/ShaderSettings.h"
#include "core/model/Style.h"
#include "ui/controls/NumberEdit.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace pelto {

class Editor;
class OverlayManager;
struct EffectChoice;
namespace MenuPanel {
class Session;
}

struct StyleAccess {
    std::function<std::optional<Style>()> get;
    std::function<void(NumberEdit::Phase, const std::function<void(Style&)>&)> set;
};

class StyleProperties final : public QWidget {
public:
    StyleProperties(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays, StyleKind kind,
                    StyleAccess access, QWidget* parent = nullptr);
    ~StyleProperties() override;

    /// Builds the editors again from the style as `get` gives it.
    void refresh();
    [[nodiscard]] StyleKind kind() const { return kind_; }

    // The changes the editors hand to `set`, open for tests.

    /// A colour style's last paint, made a solid black one first when there is none.
    static void changeLastPaint(Style& style, const std::function<void(Paint&)>& change);
    /// The family rule of the text editor.
    static void pickFamily(Style& style, const QString& family);
    static void editSize(Style& style, const NumberEdit& edit);
    static void editEffect(Style& style, std::size_t index, int field, const NumberEdit& edit);
    static void removeEffect(Style& style, std::size_t index);
    /// The kind menu of an effect row: the choice applied to the effect at `index`.
    static void chooseEffect(Style& style, std::size_t index, const EffectChoice& choice);
    /// A shader parameter's change, while the effect at `index` is still a shader.
    static void editShader(Style& style, std::size_t index, const std::function<void(ShaderSettings&)>& change);
    static void addEffect(Style& style);
    static void editCount(Style& style, std::size_t index, const NumberEdit& edit);
    static void editGutter(Style& style, std::size_t index, const NumberEdit& edit);
    static void editSectionSize(Style& style, std::size_t index, const NumberEdit& edit);
    static void setPattern(Style& style, std::size_t index, LayoutGridPattern pattern);
    static void removeGrid(Style& style, std::size_t index);
    static void addGrid(Style& style);

private:
    void build(const Style& style);
    void buildPaint();
    void buildText(const Style& style);
    void buildEffects(const Style& style);
    void buildGrids(const Style& style);
    void commit(const std::function<void(Style&)>& change);

    Editor& editor_;
    MenuPanel::Session& menus_;
    OverlayManager& overlays_;
    StyleKind kind_;
    StyleAccess access_;
    QWidget* body_ = nullptr;
};

} // namespace pelto
