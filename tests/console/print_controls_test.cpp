#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/pc_charset.h"
#include "support/headless_console.h"

namespace talmiro::testing {
namespace {

// isPrintControl is what the options check before a text reaches the screen; it must name
// exactly the codes the console acts on when printing.
TEST(PrintControls, AreExactlyTheCodesThePrintingActsOn) {
    for (int code = 0; code < 256; ++code) {
        HeadlessConsole hc;
        hc.console.moveCursor(5, 5);
        hc.console.printText(std::string(1, static_cast<char>(code)));
        const bool shown = hc.console.screen().cell(5, 5).kind == CellKind::Character &&
                           hc.console.cursorRow() == 5 && hc.console.cursorColumn() == 6 &&
                           hc.platform.tones().empty();
        EXPECT_EQ(isPrintControl(static_cast<std::uint8_t>(code)), !shown) << "code " << code;
    }
}

}  // namespace
}  // namespace talmiro::testing
