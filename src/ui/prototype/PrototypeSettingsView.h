#pragma once

// The page's prototype settings, shown by the Prototype tab when nothing is selected: the device
// (preset, finish, orientation, custom size), the presentation background, a drawing of the device,
// and the flows that start on the page, each selectable and presentable.
//
// The background is the inspector's paint field: its swatch opens the paint editor for solid colours,
// its hex text is editable, and it has no opacity, since the stored background is always opaque.

#include "core/model/NodeID.h"
#include "ui/controls/OverlayManager.h"
#include "ui/prototype/PrototypeSnapshot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace pelto {

class Editor;
class EditorClock;
class OverlayHost;
class OverlayManager;
template <typename V> class Derived;
namespace MenuPanel {
class Session;
}

class PrototypeSettingsView final : public QWidget {
    Q_OBJECT
public:
    PrototypeSettingsView(Editor& editor, MenuPanel::Session& menus, OverlayManager& overlays,
                          std::shared_ptr<EditorClock> clock, QWidget* parent = nullptr);
    ~PrototypeSettingsView() override;

    [[nodiscard]] const PrototypeSettingsSnapshot& snapshot() const;
    /// Controls by role ("device", "model", "orientation", "width", "height", "background" (the paint
    /// field), "hex" (its text field), "swatch",
    /// "thumbnail", "flow" with the flow's position, "play").
    [[nodiscard]] QWidget* control(const QString& role, std::size_t index = 0) const;
    [[nodiscard]] bool pickerOpen() const;
    void setPickerOpen(bool open);

private:
    struct Shape;
    void refresh();
    void build();
    void keep(const QString& role, std::size_t index, QWidget* widget);

    Editor& editor_;
    MenuPanel::Session& menus_;
    QPointer<OverlayManager> overlays_;
    std::shared_ptr<EditorClock> clock_;
    std::unique_ptr<Derived<PrototypeSettingsSnapshot>> model_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::unique_ptr<Shape> shape_;
    std::vector<std::function<void(const PrototypeSettingsSnapshot&)>> updaters_;
    std::vector<std::tuple<QString, std::size_t, QPointer<QWidget>>> controls_;
    OverlayHost* picker_ = nullptr;
};

} // namespace pelto
