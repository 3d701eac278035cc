#pragma once

// The floating editor of one effect of the selected layers, addressed by its index: the kind menu in
// its header and the rows of that kind (offsets, blur, spread, colour, blend mode, blur type and
// direction, noise size and density, the glass parameters, or a shader's parameters). It shows the
// effect of the first selected layer that can hold effects and writes to the effect at the same index
// of every selected layer, each gesture one named undo step. It reads the document again after every
// change; its rows are rebuilt only when the effect's kind changes, so a gesture in a field or on the
// direction pad survives the refreshes its own edits cause.

#include "core/model/Effect.h"
#include "ui/controls/NumberEdit.h"
#include "ui/foundation/Derived.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QVBoxLayout;

namespace pelto {

class BlurDirectionPad;
class IconButton;
class MenuFieldBase;
class OverlayHost;
class PaintEditor;
class PaintField;
class PickList;

class EffectSettings final : public QWidget {
public:
    static constexpr int overlayWidth = 240;

    EffectSettings(SectionContext context, std::size_t index, bool shaderable, QWidget* parent = nullptr);
    ~EffectSettings() override;

    /// The effect shown now, read from the document.
    [[nodiscard]] std::optional<Effect> effect() const;
    /// Reads the effect again and shows it.
    void refresh();

    /// The captioned row of that caption (or check box title) while it shows.
    [[nodiscard]] QWidget* row(const QString& caption) const;
    /// The number field of that help text while it shows.
    [[nodiscard]] QWidget* field(const QString& help) const;
    [[nodiscard]] MenuFieldBase* kindMenu() const { return kindMenu_; }
    [[nodiscard]] BlurDirectionPad* pad() const { return pad_; }
    [[nodiscard]] PaintField* colorField() const { return colorField_; }
    [[nodiscard]] QWidget* tokenButton() const;
    [[nodiscard]] bool colorOpen() const { return colorOpen_; }
    [[nodiscard]] bool tokensOpen() const { return tokensOpen_; }
    void setColorOpen(bool open);
    void setTokensOpen(bool open);
    [[nodiscard]] PaintEditor* colorEditor() const;
    [[nodiscard]] bool isMissing() const { return missing_; }

    /// Binds the effect colour to a token (resolving its colour, keeping the alpha), or detaches it.
    void linkToken(const std::optional<std::string>& id);

private:
    using Key = std::tuple<bool, EffectKind, BlurKind, ShaderKind>;
    void rebuild(const std::optional<Effect>& effect);
    void edit(const std::string& name, NumberEdit::Phase phase, const std::function<void(Effect&)>& change);
    QWidget* colorRow();
    void addRow(const QString& caption, QWidget* row);

    SectionContext context_;
    std::size_t index_;
    bool shaderable_;
    std::unique_ptr<Derived<std::int64_t>> tick_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    std::optional<Key> key_;
    bool missing_ = false;
    std::vector<std::function<void(const Effect&)>> refreshers_;
    std::map<QString, QWidget*> rows_;
    std::map<QString, QWidget*> fields_;
    MenuFieldBase* kindMenu_ = nullptr;
    BlurDirectionPad* pad_ = nullptr;
    PaintField* colorField_ = nullptr;
    IconButton* tokenButton_ = nullptr;
    OverlayHost* colorHost_ = nullptr;
    OverlayHost* tokensHost_ = nullptr;
    QPointer<PaintEditor> colorEditor_;
    bool colorOpen_ = false;
    bool tokensOpen_ = false;
};

} // namespace pelto
