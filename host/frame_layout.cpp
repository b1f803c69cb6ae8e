/*
 * Computes the frame's pane rectangles from the client size and the requested split. The split is
 * clamped between the editor's minimum of 180 pixels and a maximum that leaves the output pane up
 * to 100 pixels. The output pane then takes the rest of the height.
 */
#include "host/frame_layout.h"

#include <algorithm>

FrameLayout ComputeFrameLayout(int clientWidth, int clientHeight, int split) {
    const int innerWidth = std::max(clientWidth - 24, 10);
    const int available = std::max(clientHeight - 74, 0);
    const int minimumEditor = std::min(available, 180);
    // The output pane keeps up to 100 pixels.
    const int maximumEditor = std::max(available - std::min(std::max(available - minimumEditor, 0), 100), 0);
    if (split <= 0) {
        // For the example above the default split is 686 * 3 / 5 = 411, which lies within 180..586
        // and is used as it is.
        split = available * 3 / 5;
    }
    // The maximum is checked first, so when the room is smaller than the minimum the editor gets
    // all of it.
    const int editor = split > maximumEditor ? maximumEditor : std::max(split, minimumEditor);
    const int right = innerWidth + 12;

    FrameLayout layout;
    layout.editorHeight = editor;
    layout.toolbar = {12, 12, right, 42};
    layout.gutter = {12, 54, 68, 54 + editor};
    layout.editor = {68, 54, right, 54 + editor};
    layout.splitter = {12, 54 + editor, right, 62 + editor};
    layout.output = {12, 62 + editor, right, 62 + editor + std::max(available - editor, 0)};
    return layout;
}
