/*
 * Two constant tables keyed by Demos-menu command id: four demos whose script text is built into
 * the program, and fourteen demos that each name a file to load. Both lookups scan their table by
 * id and return a pointer into that static storage, so the pointer stays valid for the whole run;
 * an id found in neither table gives null from both. The two tables share no id, so at most one
 * lookup succeeds for a given command, and the caller decides what to do with each kind of row.
 */
#include "host/demos.h"

#include <algorithm>
#include <array>

namespace {

// Each script is a string_view over a string literal whose lines end in "\n". The first row is the
// one StarterDemo returns, so moving another row to the front changes the demo the editor opens
// with.
constexpr std::array<EmbeddedDemo, 4> EmbeddedDemos{{
    {1100, "Starter", "A quick intro with arrays, ternary logic, and output.",
     "main(){\n"
     "    title = \"Nerl on Linux\";\n"
     "    values = [3, 2, 4, 8];\n"
     "    message = values[0] <= 4 ? \"light tile\" : \"dark tile\";\n"
     "    print(title);\n"
     "    print(message);\n"
     "    print(\"count:\", values.size());\n"
     "}\n"},
    {1101, "Collections", "Exercises list and dictionary access.",
     "func render(card, palette){\n"
     "    color = card[\"value\"] > 8 ? palette[\"hot\"] : palette[\"cool\"];\n"
     "    print(card[\"title\"], \"=>\", color);\n"
     "}\n"
     "\n"
     "main(){\n"
     "    render({\"title\":\"Level\", \"value\":12}, {\"hot\":\"orange\", \"cool\":\"mint\"});\n"
     "    render({\"title\":\"Score\", \"value\":4}, {\"hot\":\"orange\", \"cool\":\"mint\"});\n"
     "}\n"},
    {1102, "Loop Board", "Exercises loops, continue, and numeric output.",
     "main(){\n"
     "    total = 0;\n"
     "    values = [1, 1, 2, 3, 5, 8];\n"
     "    for(i = 0; i < values.size(); i = i + 1){\n"
     "        if(values[i] == 2){\n"
     "            continue;\n"
     "        }\n"
     "        total = total + values[i];\n"
     "    }\n"
     "    print(\"sum:\", total);\n"
     "    print(total > 10 ? \"large\" : \"small\");\n"
     "}\n"},
    {1103, "Function Lab", "Exercises user-defined functions and branching.",
     "func grade(score){\n"
     "    if(score >= 90)\n"
     "        return \"A\";\n"
     "    if(score >= 75)\n"
     "        return \"B\";\n"
     "    return \"C\";\n"
     "}\n"
     "\n"
     "main(){\n"
     "    scores = [96, 82, 68];\n"
     "    for(i = 0; i < scores.size(); i = i + 1){\n"
     "        print(\"score\", scores[i], \"=>\", grade(scores[i]));\n"
     "    }\n"
     "}\n"},
}};

// The ids leave gaps (1104, 1120–1123, 1140–1144, 1160–1163) and stay inside
// command::FirstDemo..LastDemo, so rows are found by id and never by index. Adding a row means
// growing the array's declared size, or the initializer no longer fits.
constexpr std::array<DemoFileEntry, 14> DemoFiles{{
    {1104, "File I/O", "Uses the bundled file.ne helper to write and read a local text file.", "samples/s_file.ne"},
    {1120, "GUI 2048", "Exercises swipe-driven gameplay, score rendering, and canvas board updates.",
     "samples/gui_2048.ne"},
    {1121, "GUI Sokoban", "Exercises canvas, image loading, save-to-file, and button-driven movement.",
     "samples/gui_pushbox.ne"},
    {1122, "GUI Lucky Pairs", "Exercises buttons plus native timer callbacks in a small memory game.",
     "samples/gui_pairs.ne"},
    {1123, "GUI Tetris", "Exercises timer-driven updates, keyboard input, and canvas rendering.",
     "samples/gui_tetris.ne"},
    {1140, "GUI Long Press", "Exercises long-press input and canvas-driven visual feedback.",
     "samples/gui_longpress.ne"},
    {1141, "GUI Sketch", "Exercises drawing, save-to-photos helpers, and a touch canvas workflow.",
     "samples/gui_sketch.ne"},
    {1142, "GUI Reminder", "Exercises compact dialog-driven reminder scheduling UI.", "samples/gui_reminder.ne"},
    {1143, "GUI Dict", "Exercises text input, table display, network lookups, and local persistence.",
     "samples/gui_dict.ne"},
    {1144, "GUI People", "Exercises text fields, combo boxes, table views, buttons, and SQLite-backed CRUD flows.",
     "samples/gui_MIS.ne"},
    {1160, "Native Device", "Exercises device, safe-area, battery, and network queries from gui.ne.",
     "samples/native_device.ne"},
    {1161, "Native Text", "Exercises clipboard, haptics, and other text-oriented native helpers.",
     "samples/native_text.ne"},
    {1162, "Native Media", "Exercises photo picking, sharing, and saving canvas output to photos.",
     "samples/native_media.ne"},
    {1163, "Native Notify", "Exercises scheduling and cancelling local notifications from Nerl.",
     "samples/native_notify.ne"},
}};

// Works for any table whose rows have an int `id` member. The scan is linear and the first row
// with a matching id wins, so a duplicate id would hide every later row with it.
template <typename Table>
const typename Table::value_type* FindById(const Table& table, int id) {
    auto found = std::find_if(table.begin(), table.end(), [id](const auto& row) { return row.id == id; });
    // A hit points into the constexpr array itself, so the caller must not free it; reaching end()
    // means no row has that id.
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

// Null for every id outside 1100–1103.
const EmbeddedDemo* FindEmbeddedDemo(int id) { return FindById(EmbeddedDemos, id); }
const DemoFileEntry* FindDemoFile(int id) { return FindById(DemoFiles, id); }
// The array holds four rows by type, so front() always exists; it is the id 1100 row.
const EmbeddedDemo& StarterDemo() { return EmbeddedDemos.front(); }
