#pragma once
// The toolbar's seven icons, drawn in code on a magenta (#FF00FF) field that
// stands for transparency.

#include <QIcon>
#include <QImage>

// A 20 x 20 image; plain magenta for an id without an icon.
QImage DrawToolbarIcon(int id);

// The icon for a toolbar button: the drawing with its magenta made clear.
QIcon ToolbarIcon(int id);
