#pragma once

// The "Selection colors" section: the distinct solid colours used inside the selection, each a paint
// field (hex or token name, opacity, token button), a button that selects the layers using it, and a
// paint editor left of the column. A change turns the colour into another on every use at once; a
// gesture is one "Selection color" step. The list comes from a throttled scan (at most every 0.2 s),
// so a row remembers the colour it is turning into until the scan catches up.

#include "ui/foundation/Derived.h"
#include "ui/inspector/SectionContext.h"
#include "ui/inspector/SelectionColors.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace pelto {

class InspectorSection;
class LinkButton;
class PaintEditor;
class PaintField;
class SectionSlot;

class SelectionColorsSection final : public QWidget {
public:
    static constexpr int collapsedCount = 5;
    static constexpr double throttle = 0.2;

    explicit SelectionColorsSection(SectionContext context, QWidget* parent = nullptr);
    ~SelectionColorsSection() override;

    static SelectionColorsSection* install(SectionSlot& slot, SectionContext context);

    [[nodiscard]] const SelectionColorsSnapshot& snapshot() const { return model_->value(); }
    [[nodiscard]] InspectorSection& section() const { return *section_; }
    [[nodiscard]] std::size_t rowCount() const;
    [[nodiscard]] PaintField& field(std::size_t row) const;
    [[nodiscard]] QWidget& targetButton(std::size_t row) const;
    [[nodiscard]] LinkButton* moreLink() const;
    [[nodiscard]] QWidget* truncatedNote() const;
    [[nodiscard]] std::optional<std::size_t> open() const { return open_; }
    void toggleEditor(std::size_t row);
    [[nodiscard]] PaintEditor* paintEditor() const;

    /// Turns the row's current colour into `to` on the scanned layers; commits on the commit phase.
    void replace(std::size_t row, const RGBA& to, NumberEdit::Phase phase);
    /// Binds every use of the row's colour to the token, with its colour and the row's alpha.
    void applyToken(std::size_t row, const std::string& token);

private:
    struct Row;
    void refresh();
    [[nodiscard]] RGBA current(std::size_t row) const;

    SectionContext context_;
    std::unique_ptr<Derived<SelectionColorsSnapshot>> model_;
    InspectorSection* section_;
    QWidget* content_ = nullptr;
    std::vector<Row*> rows_;
    LinkButton* more_ = nullptr;
    QWidget* note_ = nullptr;
    std::optional<std::size_t> open_;
    std::optional<std::size_t> tokensOpen_;
    std::map<std::size_t, RGBA> live_;
    bool showAll_ = false;
    QPointer<PaintEditor> paintEditor_;
};

} // namespace pelto
