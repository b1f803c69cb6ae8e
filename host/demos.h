#pragma once
// The Demos menu: four demos built into the program and the demo files of
// the "samples" folder beside the executable.

#include <string_view>

struct EmbeddedDemo {
    int id;
    std::string_view title;
    std::string_view description;  // becomes the status line
    std::string_view text;
};

struct DemoFileEntry {
    int id;
    std::string_view title;
    std::string_view description;
    std::string_view file;  // relative to the executable's folder
};

// The embedded demo or demo-file row for a command id, or null.
const EmbeddedDemo* FindEmbeddedDemo(int id);
const DemoFileEntry* FindDemoFile(int id);

// The demo the editor starts with.
const EmbeddedDemo& StarterDemo();
