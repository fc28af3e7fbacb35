#include "panel/layout.h"

#include <algorithm>

namespace vorlane {

namespace {
constexpr bool RowsFollowTheIds() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (static_cast<std::size_t>(kControls[i].id) != i) return false;
    }
    return true;
}
static_assert(RowsFollowTheIds(), "kControls must list the controls in the order of ControlId");
static_assert(TwipsToPixels(kWindow.client_width_twips, 96) == 120);
static_assert(TwipsToPixels(kWindow.client_height_twips, 96) == 581);
}  // namespace

std::array<ControlId, kControls.size()> TabOrder() {
    std::array<ControlId, kControls.size()> order{};
    std::transform(kControls.begin(), kControls.end(), order.begin(),
                   [](const ControlSpec& c) { return c.id; });
    std::sort(order.begin(), order.end(),
              [](ControlId a, ControlId b) { return Spec(a).tab_index < Spec(b).tab_index; });
    return order;
}

}  // namespace vorlane
