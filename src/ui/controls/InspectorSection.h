#pragma once

// The layout containers of inspector panels, and the shared buttons and caption they are built with.
//
// - InspectorSection: a titled block under a hairline; a 40-point header with the title and, at the
//   right, an add button or an accessory; the content below. An empty section with an add action turns
//   its whole header into the add affordance (a click anywhere adds; the tooltip is the add help).
// - Row2: two equal columns of fields with optional captions above them and a fixed 32-point cell at
//   the right for a small button, so that rows with and without one line up.
// - Caption, PrimaryButton, SecondaryButton: the caption above a field and the two push buttons of
//   panels and dialogs.

#include "ui/controls/ClickArea.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace pelto {

class IconButton;

class Caption final : public QWidget {
public:
    static constexpr int height = 16;
    explicit Caption(QString text, QWidget* parent = nullptr);
    void setText(QString text);
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

/// A push button, 32 high, the whole button the click target: primary, filled with a hover fill and as
/// wide as its title; secondary, a 1-point outline as wide as its place. A disabled button ignores
/// clicks and is dimmed.
class PushButton : public ClickArea {
public:
    static constexpr int height = 32;
    /// Space either side of the title.
    static constexpr int padding = 8;

    PushButton(bool primary, QString title, std::function<void()> action, QWidget* parent = nullptr);
    void setTitle(QString title);
    [[nodiscard]] const QString& title() const { return title_; }
    void setButtonEnabled(bool enabled);
    [[nodiscard]] bool isButtonEnabled() const { return enabled_; }
    /// Runs the action when enabled, as a click does.
    void trigger();

    std::function<void()> action;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    bool primary_;
    QString title_;
    bool enabled_ = true;
};

class PrimaryButton final : public PushButton {
public:
    PrimaryButton(QString title, bool isEnabled, std::function<void()> action, QWidget* parent = nullptr)
        : PushButton(true, std::move(title), std::move(action), parent) {
        setButtonEnabled(isEnabled);
    }
};

class SecondaryButton final : public PushButton {
public:
    SecondaryButton(QString title, std::function<void()> action, QWidget* parent = nullptr)
        : PushButton(false, std::move(title), std::move(action), parent) {}
};

class InspectorSection final : public QWidget {
public:
    static constexpr int headerHeight = 40;
    static constexpr int inset = 16;

    struct Options {
        QString title = {};
        /// Nothing to show: the content is left out.
        bool isEmpty = false;
        QString addHelp = {};
        /// The add action; none means the section has none.
        std::function<void()> onAdd = {};
    };
    using Build = std::function<QWidget*()>;

    /// `content` is built only while the section is not empty; `accessory` is the header's right-hand
    /// view when there is no add action.
    InspectorSection(Options options, Build content, Build accessory = {}, QWidget* parent = nullptr);
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    /// A 32-point tool shown in the header left of the add button or accessory, whatever the options
    /// (a section's styles button); the section owns it.
    void setHeaderTool(QWidget* tool);
    [[nodiscard]] QWidget* headerTool() const { return tool_; }

    /// Empty with an add action: the whole header adds.
    [[nodiscard]] bool isAddMode() const { return options_.isEmpty && options_.onAdd; }
    [[nodiscard]] QWidget& header() const { return *header_; }
    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] QWidget* accessory() const { return accessory_; }
    [[nodiscard]] IconButton* addButton() const { return add_; }
    [[nodiscard]] int bottomInset() const { return options_.isEmpty ? 4 : 12; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// The content sits outside any layout: when it asks for another size (rows shown or hidden), the
    /// section takes the new height at once instead of at the next unrelated relayout.
    bool event(QEvent* event) override;

private:
    friend class SectionHeader;
    void apply();
    void relayout();

    Options options_;
    Build buildContent_;
    Build buildAccessory_;
    QWidget* header_;
    QWidget* content_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* tool_ = nullptr;
    IconButton* add_ = nullptr;
};

class Row2 final : public QWidget {
public:
    static constexpr int cell = 32;
    static constexpr int gap = 8;

    /// Takes ownership of `a`, `b` and `c` (none: a transparent 32-point cell).
    Row2(std::pair<std::optional<QString>, std::optional<QString>> captions, QWidget* a, QWidget* b,
         QWidget* c = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] bool hasCaptionRow() const { return captions_.first || captions_.second; }
    /// The rectangles of the two columns in the field row, and of the captions above them.
    [[nodiscard]] QRect column(int index) const;
    [[nodiscard]] QRect captionRect(int index) const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    std::pair<std::optional<QString>, std::optional<QString>> captions_;
    Caption* captionA_ = nullptr;
    Caption* captionB_ = nullptr;
    QWidget* a_;
    QWidget* b_;
    QWidget* c_;
};

} // namespace pelto
