#include "render/paint/ShaderPreview.h"
#include "render/paint/ShaderRaster.h"

#include <gtest/gtest.h>

namespace pelto {
namespace shaderpreviewtest {

TEST(ShaderPreview, DrawsTheWholeSizeStillAndShared) {
    ShaderSettings settings(ShaderKind::metaballs);
    settings.values["count"] = 5;
    const Size size{40, 30};
    const auto preview = ShaderPreview::image(settings, size, 2);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 80);
    EXPECT_EQ(preview->height(), 60);
    EXPECT_EQ(ShaderRaster::image(settings, size, Rect{{0, 0}, size}, 2, 0), preview)
        << "the preview is the still image of the whole layer, from the shared cache";
    EXPECT_EQ(ShaderPreview::image(settings, size, 2), preview);
}

TEST(ShaderPreview, NothingForAnEmptySizeOrScale) {
    const ShaderSettings settings(ShaderKind::spiral);
    EXPECT_FALSE(ShaderPreview::image(settings, {0, 30}, 2));
    EXPECT_FALSE(ShaderPreview::image(settings, {40, 30}, 0));
    EXPECT_FALSE(ShaderPreview::image(settings, {9000, 30}, 1));
}

} // namespace shaderpreviewtest
} // namespace pelto
