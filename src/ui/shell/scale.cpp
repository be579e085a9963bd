#include "ui/shell/scale.h"

#include <cmath>

#include "ui/fonts/fonts.h"
#include "ui/shell/style.h"

namespace kavri {

float ui_scale() {
    return font_scale();
}

void scale_style(ImGuiStyle& style, float scale) {
    if (scale == 1.0f) return;
    style.ScaleAllSizes(scale);
    // The toolkit leaves the borders at their width; the program's look scales them too.
    style.WindowBorderSize *= scale;
    style.ChildBorderSize *= scale;
    style.PopupBorderSize *= scale;
    style.FrameBorderSize *= scale;
    style.TabBorderSize *= scale;
}

void set_ui_scale(float scale) {
    set_font_scale(scale);
    install_style(scale);
}

float usable_scale(float content_scale) {
    // Beyond any real monitor's scale the fonts alone would outgrow the atlas.
    constexpr float kLargest = 8.0f;
    if (!std::isfinite(content_scale) || content_scale <= 0.0f) return 1.0f;
    return content_scale > kLargest ? kLargest : content_scale;
}

}  // namespace kavri
