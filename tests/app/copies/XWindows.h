#pragma once

// The windows of a copy of the program as the X server and the window manager have them, read with
// the X tools a person would use (xwininfo, xprop, xdotool), and openbox started on a copy's display.

#include "StoreCopies.h"

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace pelto::xwindows {

using storecopies::Copy;
using storecopies::spinUntil;

/// What a short-lived X tool printed, or nothing when it failed or did not end.
inline std::optional<QString> run(const Copy& copy, const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(copy.environment());
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// Where a window's content is on the screen and how large it is, as the X server has it now.
inline std::optional<QRect> geometryOf(const Copy& copy, const QString& window) {
    const std::optional<QString> out = run(copy, "xwininfo", {"-id", window});
    if (!out)
        return std::nullopt;
    const auto value = [&](const QString& label) -> std::optional<int> {
        const QRegularExpressionMatch m =
            QRegularExpression(label + QStringLiteral(R"(:\s*(-?\d+))")).match(*out);
        return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
    };
    const std::optional<int> x = value("Absolute upper-left X"), y = value("Absolute upper-left Y"),
                             width = value("Width"), height = value("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

/// The window manager's frame around a window: left, right, top and bottom; zeros when it has none.
inline std::vector<int> frameOf(const Copy& copy, const QString& window) {
    const std::optional<QString> out = run(copy, "xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    std::vector<int> sides(4, 0);
    static const QRegularExpression pattern(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))");
    if (const QRegularExpressionMatch m = out ? pattern.match(*out) : QRegularExpressionMatch(); m.hasMatch())
        for (int i = 0; i < 4; ++i)
            sides[static_cast<std::size_t>(i)] = m.captured(i + 1).toInt();
    return sides;
}

/// The visible windows of the copy's process, largest first.
inline std::vector<QString> windowsOf(const Copy& copy) {
    const std::optional<QString> out =
        run(copy, "xdotool", {"search", "--onlyvisible", "--pid", QString::number(copy.processId())});
    std::vector<std::pair<int, QString>> found;
    for (const QString& line : out.value_or(QString()).split('\n', Qt::SkipEmptyParts))
        if (const std::optional<QRect> g = geometryOf(copy, line.trimmed()); g && g->width() > 1)
            found.emplace_back(g->width() * g->height(), line.trimmed());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QString> windows;
    for (const auto& [area, window] : found)
        windows.push_back(window);
    return windows;
}

/// Starts openbox on the copy's display; false when it never took the display. On a machine running
/// many virtual servers at once openbox now and then ends at once, unable to open a display its server
/// has just announced: it is started again, a few times, rather than waited for as if it ran.
inline bool startWindowManager(const Copy& copy, QProcess& manager) {
    manager.setProcessEnvironment(copy.environment());
    manager.setProcessChannelMode(QProcess::MergedChannels);
    for (int attempt = 0; attempt < 5; ++attempt) {
        manager.start(QStringLiteral("openbox"), {});
        if (!manager.waitForStarted(10000))
            return false;
        bool managing = false;
        spinUntil([&] {
            const std::optional<QString> out = run(copy, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
            managing = out && out->contains(QStringLiteral("window id"));
            return managing || manager.state() == QProcess::NotRunning;
        });
        if (managing)
            return true;
        if (manager.state() != QProcess::NotRunning)
            return false;
        manager.waitForFinished(1000);
    }
    return false;
}

} // namespace pelto::xwindows
