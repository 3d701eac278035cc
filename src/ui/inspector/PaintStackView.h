#pragma once

// The list of one slot's paints (fills or strokes) of the selection: one row a paint, the last stored
// paint on top, each a paint field with its token button, an eye and a remove button, with a drag
// handle to reorder; "Click + to replace mixed content" for lists that differ. The swatch opens the
// paint editor, the token button the colour-token list, each in a floating overlay; at most one of
// each is open, addressed by storage index, and both stay open across refreshes.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/PaintStackEdits.h"
#include "ui/inspector/SectionContext.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace pelto {

class OverlayHost;
class PaintEditor;
class PaintField;
class PickList;
class StackRow;
class StackRows;

class PaintStackView final : public QWidget {
public:
    PaintStackView(SectionContext context, PaintSlot slot, QWidget& handleHost, QWidget* parent = nullptr);
    ~PaintStackView() override;

    void setRecord(const DesignSnapshot::Paints& record);

    /// Opens (or, when it is open, closes) the paint editor of the paint at `storage`.
    void togglePaintEditor(std::size_t storage);
    void toggleTokens(std::size_t storage);
    [[nodiscard]] std::optional<std::size_t> openPaint() const { return openPaint_; }
    [[nodiscard]] std::optional<std::size_t> openTokens() const { return openTokens_; }
    /// The paint editor while one is open.
    [[nodiscard]] PaintEditor* paintEditor() const;
    [[nodiscard]] PickList* tokenList() const;

    [[nodiscard]] StackRows& rows() const { return *rows_; }
    /// The field of display row `index`.
    [[nodiscard]] PaintField& field(std::size_t displayIndex) const;
    [[nodiscard]] QWidget& tokenButton(std::size_t displayIndex) const;
    [[nodiscard]] const QLabel& mixedText() const { return *mixed_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row;
    void refreshRows();
    /// Shows paint `display` (top first) of the record in a row.
    void bindRow(StackRow& row, std::size_t display);
    void refreshOverlays();
    void applyToken(std::size_t storage, const std::optional<std::string>& id);

    SectionContext context_;
    PaintSlot slot_;
    DesignSnapshot::Paints record_;
    QLabel* mixed_;
    StackRows* rows_;
    std::optional<std::size_t> openPaint_;
    std::optional<std::size_t> openTokens_;
    /// The selection an editor or token list was opened for.
    std::vector<NodeID> openedFor_;
    /// The record's paints in storage order, and whether the document has colour tokens.
    std::vector<Paint> paints_;
    bool anyTokens_ = false;
    QPointer<PaintEditor> paintEditor_;
    QPointer<PickList> tokenList_;
    /// Holds the open paint editor once its row is gone (its paint removed): the editor stays with its
    /// index and says the paint no longer exists.
    OverlayHost* goneHost_;
};

} // namespace pelto
