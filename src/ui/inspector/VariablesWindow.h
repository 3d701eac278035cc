#pragma once

// The variables editor of a document in a window of its own, one per editor: a frameless tool window
// over its document window whose own 40-point title bar shows "Theme", moves the window when dragged,
// zooms it on a double click and draws the close, minimise and zoom buttons itself. Showing it again
// brings the same window forward; closing it (or the document's tab) forgets it.

#include <QWidget>

#include <functional>
#include <map>

namespace pelto {

class Editor;

/// The title strip: the title centred, three window buttons at the left, a hairline below.
class WindowTitleBar final : public QWidget {
public:
    static constexpr int height = 40;
    explicit WindowTitleBar(QString title, QWidget* parent = nullptr);
    /// The rectangles of the close, minimise and zoom buttons.
    [[nodiscard]] QRect buttonRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString title_;
    int pressedButton_ = -1;
};

namespace VariablesWindow {
/// Makes the window's content for an editor in place of the variables panel (a test's stand-in).
using ContentFactory = std::function<QWidget*(Editor&)>;
void setContentFactory(ContentFactory factory);

/// Shows the editor's window, making it the first time; `over` is the document window it floats above.
QWidget* show(Editor& editor, QWidget* over = nullptr);
/// Closes the editor's window when it has one.
void close(Editor& editor);
/// The editor's window, while open.
[[nodiscard]] QWidget* window(const Editor& editor);
[[nodiscard]] std::size_t openCount();
} // namespace VariablesWindow

} // namespace pelto
