#pragma once
// Where the editor frame's panes go: toolbar, gutter beside the editor, the
// splitter bar and the output pane, from the client size and the split (the
// editor's height). Integer pixels throughout.

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const LayoutRect&) const = default;
};

struct FrameLayout {
    int editorHeight = 0;
    LayoutRect toolbar;
    LayoutRect gutter;
    LayoutRect editor;
    LayoutRect splitter;
    LayoutRect output;
};

// `split` of 0 or less asks for the default: three fifths of the height left
// for editor and output. The result's editorHeight is the clamped split.
FrameLayout ComputeFrameLayout(int clientWidth, int clientHeight, int split);

// The split a splitter drag asks for when the cursor is at client y. It
// stays positive, so that a drag past the top keeps the editor at its
// minimum instead of jumping back to the default.
constexpr int SplitForDragAt(int cursorY) { return cursorY - 58 > 0 ? cursorY - 58 : 1; }
