// The application starts the prototype hub once: "Present" and "Preview" of a tab open a presentation
// window and toggle the tab's preview panel, and a play request posted for the tab's editor arrives.

#include "app/shell/AppDelegate.h"

#include "ShellTestSupport.h"
#include "app/prototype/PresentationWindow.h"
#include "app/prototype/PrototypeHub.h"
#include "app/shell/CommandItem.h"
#include "app/windows/EditorWindowController.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/WindowShell.h"
#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"
#include "ui/foundation/PrototypeCenter.h"

#include <QCoreApplication>

#include <fstream>

#include <gtest/gtest.h>

namespace pelto::appprototypestest {

struct PrototypesFixture : shelltest::ShellBase {};

TEST_F(PrototypesFixture, PresentAndPreviewReachTheHub) {
    Document document;
    document.name = "Flow";
    const NodeID page = document.pages().front();
    const NodeID frame = document.create(NodeKind::frame, "Start", page, std::nullopt, [](Node& n) {
        n.size = {390, 844};
    });
    const std::filesystem::path file = root / "Flow.pelt";
    {
        const std::vector<std::uint8_t> bytes = DocumentFile::containerData(document);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto app = delegate({"pelto", file.string()});
    app->start();
    ASSERT_TRUE(app->prototypes());
    auto* tab = dynamic_cast<EditorWindowController*>(app->shell().host().active());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(PrototypeHooks::present && PrototypeHooks::togglePreview);

    PrototypeHooks::present(*tab);
    ASSERT_EQ(app->prototypes()->presentations().size(), 1u);
    EXPECT_EQ(app->prototypes()->presentations()[0]->player().current(), frame);
    EXPECT_EQ(app->prototypes()->presentations()[0]->windowTitle(), QStringLiteral("Flow"));

    PrototypeHooks::togglePreview(*tab);
    EXPECT_TRUE(app->prototypes()->previewOf(&tab->editor()));
    PrototypeHooks::togglePreview(*tab);
    EXPECT_FALSE(app->prototypes()->previewOf(&tab->editor()));

    Q_EMIT PrototypeCenter::instance().presentFlow(&tab->editor(), FlowRequest{std::nullopt, "present"});
    EXPECT_EQ(app->prototypes()->presentations().size(), 2u);

    app.reset();
    EXPECT_FALSE(PrototypeHooks::present) << "the hooks go with the application";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pelto::appprototypestest
