#pragma once

// The "Export" section of the Design tab: the selection's export settings (size, suffix, format,
// remove), the export button that writes the selection's files, and a live preview of the first
// selected layer behind a disclosure. Every change is one named undo step through the editor.

#include "ui/inspector/DesignSnapshot.h"
#include "ui/inspector/ExportPreview.h"
#include "ui/inspector/ExportRunner.h"
#include "ui/inspector/SectionContext.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;

namespace pelto {

class ExportPreview;
class FieldTextField;
class IconButton;
class InspectorSection;
class PlainIconButton;
class SecondaryButton;
class SectionSlot;
class TextInput;
template <typename T> class MenuField;

/// A setting's size: its text ("2x", "512w"), typed sizes, and a menu of common sizes.
class ExportSizeField final : public QWidget {
public:
    ExportSizeField(MenuPanel::Session& menus, QWidget* parent = nullptr);
    ~ExportSizeField() override;
    void setSetting(const ExportSetting& setting, std::function<void(ExportConstraint, double)> onSet);
    [[nodiscard]] FieldTextField& text() const { return *text_; }
    /// Opens the size menu over the field; the menu of the last opening.
    void openMenu();
    [[nodiscard]] QMenu* lastMenu() const { return menu_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MenuPanel::Session& menus_;
    ExportSetting setting_;
    std::function<void(ExportConstraint, double)> onSet_;
    FieldTextField* text_;
    PlainIconButton* chevron_;
    std::unique_ptr<QMenu> menu_;
};

class ExportSection final : public QWidget {
public:
    explicit ExportSection(SectionContext context, QWidget* parent = nullptr);
    ~ExportSection() override;

    static ExportSection* install(SectionSlot& slot, SectionContext context);

    void setRecord(const DesignSnapshot::Export& record);
    /// Where the export button asks for files (the real dialogs unless a test sets its own).
    void setChooser(std::shared_ptr<ExportChooser> chooser) { chooser_ = std::move(chooser); }

    [[nodiscard]] InspectorSection& section() const { return *section_; }
    struct Row {
        QWidget* row;
        ExportSizeField* size;
        TextInput* suffix;
        MenuField<ExportFormat>* format;
        IconButton* remove;
    };
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] SecondaryButton* exportButton() const { return exportButton_; }
    [[nodiscard]] QWidget* disclosure() const { return disclosure_; }
    [[nodiscard]] ExportPreview* preview() const;
    [[nodiscard]] bool previewOpen() const { return previewOpen_; }
    void setPreviewOpen(bool open);

    /// Runs `change` on setting `index` of every selected layer that has it: one step `name`.
    static void edit(Editor& editor, const std::string& name, std::size_t index,
                     const std::function<void(ExportSetting&)>& change);

private:
    QWidget* build();
    void refresh();

    SectionContext context_;
    DesignSnapshot::Export record_;
    InspectorSection* section_;
    QWidget* content_ = nullptr;
    QLabel* mixed_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    std::vector<Row> rows_;
    SecondaryButton* exportButton_ = nullptr;
    QWidget* disclosure_ = nullptr;
    QPointer<ExportPreview> preview_;
    bool previewOpen_ = false;
    std::shared_ptr<ExportChooser> chooser_;
};

} // namespace pelto
