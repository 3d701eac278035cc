#pragma once

// The editor of one paint (solid, one of four gradients, or image) in a floating overlay or embedded
// in another. It reads and writes only through the owner's PaintAccess, reads the paint again after
// every document change (undo and peers show at once), and says "This paint no longer exists" when
// the access finds none. Each control's gesture is one undo step named by the owner.
//
//     auto* editor = new PaintEditor(editor, menus, overlays, ScreenColorSampler::platform(),
//                                    {.access = fill0});

#include "core/model/Paint.h"
#include "ui/controls/PickList.h"
#include "ui/paint/ImageOptions.h"
#include "ui/paint/PaintAccess.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace pelto {

class ColorControls;
class Editor;
class GradientBar;
class IconMenu;
class IconButton;
class OverlayHost;
class OverlayManager;
class OverlayTabs;
class ScreenColorSampler;
class ToggleIcon;
template <typename T> class MenuField;
namespace MenuPanel {
class Session;
}

class PaintEditor final : public QWidget {
public:
    static constexpr int width = 240;

    enum class Tab { custom, libraries };

    struct Options {
        PaintAccess access = {};
        bool solidOnly = false;
        /// Shows the Custom and Tokens tabs; the Tokens tab binds the paint to a colour variable.
        bool allowsVariable = false;
        Tab initialTab = Tab::custom;
        bool embedded = false;
        /// Header title; none gives "Color" when solid-only, else "Fill".
        std::optional<QString> title = {};
        ImageChooser chooser = ImageOptions::fileDialog();
    };

    PaintEditor(Editor& editor, MenuPanel::Session& menus, OverlayManager* overlays,
                ScreenColorSampler* sampler, Options options, QWidget* parent = nullptr);
    ~PaintEditor() override;

    /// Reads the paint again and shows it.
    void refresh();

    [[nodiscard]] int selectedStop() const { return selectedStop_; }
    void selectStop(int index);
    [[nodiscard]] const std::vector<RGBA>& documentColors() const { return documentColors_; }
    /// Puts a document colour into the paint (or into the selected stop).
    void applyDocumentColor(const RGBA& color);
    void addStop();
    void removeStop(int index);

    [[nodiscard]] ColorControls* solidControls() const { return solidControls_; }
    [[nodiscard]] GradientBar* gradientBar() const { return bar_; }
    [[nodiscard]] ImageOptions* imageOptions() const { return image_; }
    [[nodiscard]] ToggleIcon* kindToggle(int index) const { return kindToggles_[index]; }
    [[nodiscard]] QWidget* stopRow(int storedIndex) const;
    [[nodiscard]] bool isMissing() const;
    [[nodiscard]] Tab tab() const { return tab_; }
    void setTab(Tab tab);
    /// Binds the paint to the colour variable `id` (the Tokens tab's rows).
    void applyVariable(const std::string& id);
    [[nodiscard]] PickList* tokensPage() const { return tokensPage_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Page { missing, solid, gradient, image };
    void build();
    void setKind(PaintKind kind);
    void write(NumberEdit::Phase phase, const PaintAccess::Mutation& mutation);
    void rebuildStops(const Paint& paint);
    void updateStops(const Paint& paint);
    void rebuildSwatches();
    /// The Tokens tab's rows for the document as it is now, the paint's own variable checked.
    [[nodiscard]] std::vector<PickItem> tokenItems() const;
    /// Gives the keyboard back to where it was before the editor's overlay opened.
    void returnKeyboard();
    void openStopColor(int index);

    Editor& editor_;
    MenuPanel::Session& menus_;
    QPointer<OverlayManager> overlays_;
    ScreenColorSampler* sampler_;
    Options options_;
    int selectedStop_ = 0;
    std::optional<int> stopColorOpen_;
    std::vector<RGBA> documentColors_;
    Page page_ = Page::missing;
    Tab tab_ = Tab::custom;
    PickList* tokensPage_ = nullptr;
    /// The Custom and Tokens tabs; none when the editor has no Tokens page.
    OverlayTabs* tabs_ = nullptr;
    QWidget* body_ = nullptr;
    std::vector<int> stopOrder_;
    bool focusChecked_ = false;

    QVBoxLayout* layout_;
    QLabel* missing_;
    QWidget* typeRow_ = nullptr;
    ToggleIcon* kindToggles_[3] = {nullptr, nullptr, nullptr};
    IconMenu* blend_ = nullptr;
    QWidget* solidPage_;
    QWidget* tokenRow_;
    QLabel* tokenName_;
    ColorControls* solidControls_;
    QWidget* gradientPage_;
    MenuField<PaintKind>* gradientKind_;
    GradientBar* bar_;
    QWidget* stopsBox_;
    QVBoxLayout* stopsLayout_;
    std::vector<QWidget*> stopRows_;
    ImageOptions* image_;
    QWidget* swatches_;
    OverlayHost* stopColorHost_ = nullptr;
    QPointer<ColorControls> stopColorControls_;
};

} // namespace pelto
