#include "app/shell/PanelGallerySwitch.h"

#include "app/shell/SelfTestDemo.h"
#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "ui/gallery/PanelGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <ostream>

namespace pelto::PanelGallerySwitch {

namespace {

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000);
    return text;
}

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out) {
    Editor editor(SelfTest::demoDocument(), std::make_shared<FakeClock>());
    // The panels show the editor's selection: the demo's first layer stands in for the user's.
    if (const std::vector<NodeID> layers = editor.document().children(editor.currentPage()); !layers.empty())
        editor.select(std::vector<NodeID>{layers.front()});

    if (arguments.size() < 2 || arguments[0].starts_with("--")) {
        const PanelGallery::Report report = PanelGallery::selfTest();
        for (const std::string& failure : report.failures)
            out << "FAIL  panels: " << failure << '\n';
        out << "panels: " << report.run << " checks run, " << report.failures.size() << " failed\n";
        const PanelGallery::Timings timings = PanelGallery::benchmark(editor);
        out << "panels: design snapshot " << milliseconds(timings.designSnapshot) << ", selection colours "
            << milliseconds(timings.selectionColors) << ", toolbar " << milliseconds(timings.toolbar)
            << std::endl;
        return report.failures.empty() ? 0 : 1;
    }

    const std::string& name = arguments[0];
    const std::unique_ptr<QWidget> panel = PanelGallery::view(name, editor);
    if (!panel) {
        out << "FAIL  panels: no panel named \"" << name << "\" to show (the names: ";
        for (std::size_t i = 0; i < PanelGallery::names().size(); ++i)
            out << (i ? ", " : "") << PanelGallery::names()[i];
        out << ")" << std::endl;
        return 1;
    }
    panel->resize(panel->sizeHint().expandedTo(QSize(320, 640)));
    panel->show();
    // Nested layouts settle one level per pass.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::processEvents();
    QImage picture(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    panel->render(&picture);
    if (!picture.save(QString::fromStdString(arguments[1]), "PNG")) {
        out << "FAIL  panels: could not write " << arguments[1] << std::endl;
        return 1;
    }
    out << "panels: " << name << " written to " << arguments[1] << std::endl;
    return 0;
}

} // namespace pelto::PanelGallerySwitch
