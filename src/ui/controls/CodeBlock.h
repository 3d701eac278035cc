#pragma once

// Small views that hand text to the person or offer a plain bordered action:
//
// - CodeBlock: a shaded box of code (optionally under a caption) with a copy button in its top right
//   corner; long lines wrap, anywhere if they must, and the text can be selected.
// - CopyChip: a capsule showing one line of text that copies it when clicked; it is as wide as its
//   text needs.
// - CompactButton: a 32-point bordered button with an optional icon or leading view and a title.
//
// Copying replaces the clipboard's contents with the plain text alone and shows a copied look for
// 1.5 s after each click (each click schedules its own end; none is cancelled).

#include "ui/controls/ClickArea.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTextEdit;

namespace pelto {

class EditorClock;
class IconButton;

namespace Copying {
inline constexpr double copiedFor = 1.5;
/// Puts `text` on the clipboard as its only content, plain text.
void copy(const QString& text);
} // namespace Copying

class CodeBlock final : public QWidget {
public:
    CodeBlock(std::optional<QString> title, QString code, std::shared_ptr<EditorClock> clock,
              QWidget* parent = nullptr);
    ~CodeBlock() override;

    [[nodiscard]] bool isCopied() const { return copied_; }
    [[nodiscard]] IconButton& copyButton() const { return *button_; }
    [[nodiscard]] QWidget* caption() const;
    /// The shaded box around the code and the button.
    [[nodiscard]] QRect boxRect() const;
    [[nodiscard]] QTextEdit& codeView() const { return *code_; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);
    void relayout();
    [[nodiscard]] int captionHeight(int width) const;
    [[nodiscard]] int codeHeight(int width) const;

    std::shared_ptr<EditorClock> clock_;
    QString codeText_;
    QLabel* caption_ = nullptr;
    QTextEdit* code_;
    IconButton* button_;
    bool copied_ = false;
};

class CopyChip final : public ClickArea {
public:
    static constexpr auto copiedText = u"Copied – paste it into your agent";

    CopyChip(QString text, std::shared_ptr<EditorClock> clock, QWidget* parent = nullptr);
    [[nodiscard]] bool isCopied() const { return copied_; }
    /// What the chip reads now.
    [[nodiscard]] QString label() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    void fit();

    std::shared_ptr<EditorClock> clock_;
    QString text_;
    bool copied_ = false;
};

class CompactButton final : public ClickArea {
public:
    static constexpr int height = 32;

    struct Options {
        QString title = {};
        std::optional<QString> symbol = {};
        bool isEnabled = true;
        std::function<void()> action = {};
    };

    /// `leading`, when given, is shown in front of the title instead of the icon (ownership passes).
    explicit CompactButton(Options options, QWidget* leading = nullptr, QWidget* parent = nullptr);
    void setOptions(Options options);
    /// The fill behind the label now.
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] bool showsIcon() const { return !leading_ && options_.symbol.has_value(); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    [[nodiscard]] bool takesClicks() const override;
    void clicked() override;

private:
    [[nodiscard]] int leadingWidth() const;

    Options options_;
    QWidget* leading_;
};

} // namespace pelto
