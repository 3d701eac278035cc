#pragma once

// Small self-contained views that several windows share:
//
// - ChoiceCard: a large selectable card (title, explanation, optional note), one of several exclusive
//   choices; a disabled card dims its title and explanation but never its note.
// - NoticeCard with HomeNotice: a banner with a title, an explanation, a dismiss and an action button.
//   The card never hides itself; the notice's producer decides in its callbacks.
// - OverlayTag: a small dark translucent capsule with a one-line label and an optional icon, dark in
//   either appearance.
//
// Texts show as written (never as markup).

#include "ui/controls/ClickArea.h"
#include "ui/foundation/DSColor.h"

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace pelto {

class CompactButton;
class PrimaryButton;

class ChoiceCard final : public ClickArea {
public:
    static constexpr int padding = 16;
    static constexpr double disabledOpacity = 0.45;

    struct Options {
        QString title = {};
        QString detail = {};
        std::optional<QString> note = {};
        bool selected = false;
        bool enabled = true;
        std::function<void()> action = {};
    };

    explicit ChoiceCard(Options options, QWidget* parent = nullptr);
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return options_; }
    /// The fill and the border drawn now (the fill may be clear).
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor borderColor() const;
    /// The opacity of the title and explanation (the note is never dimmed).
    [[nodiscard]] double textOpacity() const { return options_.enabled ? 1 : disabledOpacity; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool takesClicks() const override;
    void clicked() override;

private:
    Options options_;
};

struct HomeNotice {
    QString id;
    QString title;
    QString detail;
    QString actionTitle;
    QString dismissTitle;
    std::function<void()> onAction;
    std::function<void()> onDismiss;
};

class NoticeCard final : public QWidget {
public:
    explicit NoticeCard(HomeNotice notice, QWidget* parent = nullptr);
    [[nodiscard]] const HomeNotice& notice() const { return notice_; }
    [[nodiscard]] CompactButton& dismissButton() const { return *dismiss_; }
    [[nodiscard]] PrimaryButton& actionButton() const { return *action_; }
    [[nodiscard]] QWidget& textColumn() const { return *text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HomeNotice notice_;
    QWidget* text_;
    CompactButton* dismiss_;
    PrimaryButton* action_;
};

/// A 32-point row of a person: avatar, name (cut first when short of room) with the account's own
/// identity under it in secondary text, an optional note kept whole, and trailing controls at the end.
/// The name and the identity are shown, and named by their default tooltips, as names from elsewhere are
/// (`DisplayName`): someone else chose them. A `nameHelp` is shown as it is given.
class PersonRow final : public QWidget {
public:
    static constexpr int rowHeight = 32;

    struct Person {
        QString initial = {};
        std::optional<QByteArray> photo = {};
        /// The person's colour; none draws the disc in the field colour.
        std::optional<DSColor> color = {};
        QString name = {};
        /// The tooltip of the name, built by the caller of names already shown (`DisplayName`).
        std::optional<QString> nameHelp = {};
        /// Who the account is whatever name it chose (its address or login), as a mail program shows
        /// an address beside a display name.
        std::optional<QString> identity = {};
        std::optional<QString> note = {};
        std::optional<QString> noteHelp = {};
    };

    /// `trailing` (ownership passes) is kept at its ideal size at the row's end.
    explicit PersonRow(Person person, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] QWidget& nameLabel() const { return *name_; }
    [[nodiscard]] QWidget* noteLabel() const { return note_; }
    [[nodiscard]] QWidget* identityLabel() const { return identity_; }
    [[nodiscard]] QWidget& avatar() const { return *avatar_; }

private:
    QWidget* avatar_;
    QWidget* name_;
    QWidget* note_ = nullptr;
    QWidget* identity_ = nullptr;
};

class OverlayTag final : public QWidget {
public:
    static constexpr int height = 16;

    OverlayTag(QString title, std::optional<QString> symbol = std::nullopt,
               std::optional<QString> help = std::nullopt, QWidget* parent = nullptr);
    /// The capsule's fill and the text colour: the dark variants whatever the window's appearance.
    [[nodiscard]] static QColor fillColor();
    [[nodiscard]] static QColor textColor();
    /// The size of a tag of `title` and `symbol`, and the tag drawn at `topLeft`, for views that draw
    /// their tags themselves.
    [[nodiscard]] static QSize sizeFor(const QString& title, const std::optional<QString>& symbol);
    static void paint(QPainter& painter, QPointF topLeft, const QString& title,
                      const std::optional<QString>& symbol);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::optional<QString> symbol_;
};

} // namespace pelto
