// The window steps of the program's start-up and shutdown.
#include "core/errors.h"
#include "platform/frontend.h"
#include "services/fonts.h"
#include "ui/geometry.h"
#include "ui/windows.h"

ErrorCode WindowProgramStart(void* instance) {
    ErrorCode st = WindowLayerStart(instance);
    if (st != 0) return st;
    // The smallest screen the application can be worked on: its geometry's
    // columns, and its rows with the row of a bar above them and the bottom
    // line below (a window's title and frame give way before those).
    ScreenGeometry g = GeometryDefault();
    PlatSetScreenNeeded(g.columns, g.rows + 2);
    return PlatFrontEndStart() == 0 ? 0 : kErrWindowsControl;
}

int WindowProgramStop() {
    PlatHeadlessFinish();
    return PlatFrontEndStop();
}

void WindowUseFonts() {
    // Measuring the current font creates its platform font, which sets the
    // window system's character cell.
    uint16_t w = 0, h = 0;
    if (gFontWindowHooks.currentMetrics == nullptr) return;
    FontMetrics m{};
    gFontWindowHooks.currentMetrics(&m);
    FontCell(&w, &h);
}

int WindowAnyOpen() {
    return WindowCount() != 0 ? 1 : 0;
}

void WindowMessageLoop() {
    WindowLoop(0);
}
