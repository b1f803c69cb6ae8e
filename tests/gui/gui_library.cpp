// include/gui.ne: every wrapper sends the request its operation expects.
// The dispatcher is replaced by one that records each request and answers
// INT 7 (UNDEFINED for GetWindow), so no window is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/gui_dispatch.h"
#include "bridge/gui_bridge.h"
#include "host/runner.h"
#include "interpreter/make_value.h"
#include "interpreter/value.h"

namespace {

// Each request the recording dispatcher received, in arrival order, as one line of text. It is a
// global because Record is passed as a plain function and has nowhere else to keep state. Nothing
// in this file clears it, so the expected list below must account for every request the script
// makes.
std::vector<std::string> Requests;
// The folder the script runs in, with a trailing "/". Show prints any string equal to it as DIR,
// so the expected lines do not depend on where the executable happens to live.
std::string ScriptFolder;

// Renders a value compactly. Strings are quoted and INTs print as digits. ARRAYs are rendered
// element by element inside brackets. Every other type prints as its type name. For example, the
// rect [0, 0, 200, 100] becomes [0,0,200,100].
std::string Show(const Value& value) {
    switch (value.type) {
        case ValueType::String:
            return value.text() == ScriptFolder ? "DIR" : "\"" + value.text() + "\"";
        case ValueType::Int:
            return std::to_string(value.integer());
        case ValueType::Array: {
            std::string text = "[";
            // The text starts as "[" with size 1, so a comma goes before every element except the
            // first.
            for (const Value& element : value.array()->elements) text += (text.size() > 1 ? "," : "") + Show(element);
            return text + "]";
        }
        // This is where callbacks, DICTs, floats and nulls become the HANDLE, DICT, FLOAT and NULL
        // seen in the expected lines.
        default:
            return std::string(ValueTypeName(value.type));
    }
}

// "Type key=value ...", keys in the DICT's order, "type" first.
Value Record(Value request) {
    std::string line;
    std::string type;
    // The expected lines list their keys alphabetically, so they rely on this loop seeing the
    // pairs in that order.
    for (const auto& [key, value] : request.dict()->pairs) {
        // The "type" value is pulled out to become the first word of the line; every other pair is
        // appended as " key=value".
        if (key.text() == "type")
            type = value.text();
        else
            line += " " + key.text() + "=" + Show(value);
    }
    Requests.push_back(type + line);
    // GetWindow is answered with a default Value, which the script sees as null, so it prints "1
    // 1". Every other operation gets INT 7, which the script then passes on as its window, canvas,
    // timer or image, hence window=7, canvas=7 and timer=7 throughout.
    return type == "GetWindow" ? Value() : MakeIntValue(7);
}

TEST(GuiLibrary, EveryWrapperSendsItsOperationsKeys) {
    // Routes the wrappers' requests to Record instead of a real dispatcher, keeping
    // IsSupportedGuiOperation as the check for which operations exist.
    InstallGuiBridge(GuiBridge{&IsSupportedGuiOperation, &Record, [] {}});
    // A script without a path runs in the executable's folder.
    ScriptFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    // The script calls every wrapper in gui.ne at least once. Arguments passed as null are
    // expected to leave their key out of the request: gui_set_window(w, 1, null, [1, 2, 3, 4]),
    // for instance, records only rect, show and window.
    const RunResult run = RunScript(R"(#include "gui.ne"
func f(p){}
main(){
    print(_getargv("__G__")["curdir"]);
    w = gui_create_window([0, 0, 200, 100], "T");
    gui_create_window();
    gui_main_loop(w);
    gui_bind_event(w, "EventKeyDown", f, "P");
    gui_bind_event(w, "EventKeyUp", null);
    gui_set_window(w, 1, null, [1, 2, 3, 4]);
    gui_close_window(w);
    gui_set_window_title(w, "N");
    r = gui_get_window(w);
    print(r == null, gui_get_window_rect(w) == null);

    gui_create_button(w, "B", [1, 2, 3, 4], f, 5);
    gui_create_button(w, "B", [1, 2, 3, 4]);
    gui_create_label(w, "L", [1, 2, 3, 4]);
    gui_create_text(w, "X", [1, 2, 3, 4]);
    gui_create_secure_text(w, "S", [1, 2, 3, 4]);
    gui_create_text_view(w, "V", [1, 2, 3, 4]);
    gui_create_combobox(w, [1, 2, 3, 4], f, 1);
    gui_create_popup(w, [1, 2, 3, 4]);
    gui_create_tableview(w, [1, 2, 3, 4], f, f, 2);
    gui_set_text_field(w, "t");
    gui_set_secure_text_field(w, null, null, 0);
    gui_set_text_view(w, "v", [1, 2, 3, 4], 1);
    gui_set_button(w, null, null, null, 1, null, null, 1);
    gui_get_text_field(w);
    gui_get_secure_text_field(w, "rect");
    gui_get_text_view(w);
    gui_get_button(w, "status");
    gui_set_combo_box(w, "a", null, null, 0);
    gui_set_popup_button(w, null, "b", -1, null, 1, null, "c");
    gui_combo_box_add(w, "d");
    gui_get_combo_box(w);
    gui_get_popup_button(w, "stringatindex", 2);
    gui_set_table_view(w, null, {"name": "Ann"}, 3, null, null, null, null, null);
    gui_table_view_add_column(w, "Name", "name", 90);
    gui_table_view_add_row(w, ["Bob"]);
    gui_table_view_clear(w);
    gui_set_table_view(w, null, null, 1, 1);
    gui_get_table_view(w);
    gui_get_table_view(w, "getdata", 0);

    c = gui_create_canvas(w, [1, 2, 3, 4], "#ffffff");
    gui_set_canvas(c, null, [1, 2, 3, 4]);
    gui_get_canvas(c);
    shape = {"object": "oval", "rect": [1, 2, 3, 4]};
    gui_draw_object(c, shape);
    print(_len(shape));
    gui_clear_canvas(c);
    gui_draw_line(c, [0, 0], [5, 5], "#ff0000");
    gui_draw_rect(c, [1, 2, 3, 4], "#000000", "#00ff00");
    gui_draw_text(c, "hi", [3, 3], "#0000ff", 20, 1);
    gui_draw_image(c, 7, [1, 2, 3, 4]);
    gui_open_image("a.png");
    gui_save_image(c, "b.png");
    gui_close_image(7);

    t = gui_create_timer(w, 0.5, f);
    gui_set_timer(t, 0);

    gui_file_dialog("F", 1);
    gui_save_dialog("S", "/tmp");
    gui_pick_photo();
    gui_color_dialog("#ff0000", f, 4);
    gui_input_box("I", "Go", null, "x");
    gui_message_box("M", "m", 1, 0);

    gui_http_request("http://h/", 1, "b", {"A": "1"}, 3, "out.txt", f, 6);
    gui_http_request("http://h/");

    gui_get_device_info();
    gui_get_safe_area();
    gui_get_network_info();
    gui_get_battery_info();
    gui_get_page_rect();

    gui_audio_play(null, null, "a.wav");
    gui_audio_play("PlayAudio", 7);
    gui_open_url("http://h/");
    gui_share_text("s");
    gui_share_file("f.txt");
    gui_get_clipboard_text();
    gui_set_clipboard_text("c");
    gui_haptic();
    gui_take_photo();
    gui_save_image_to_photos("p.png");
    gui_request_notification_permission();
    gui_schedule_notification(null, "Tea", "Now", 60);
    gui_cancel_notification("n1");
    gui_cancel_all_notifications();
}
)",
                                    "");
    // print puts a space after each argument and ends the line. The first line is the curdir taken
    // from __G__, which must equal ScriptFolder; "1 1" comes from the two null window answers; "2"
    // is the length of shape.
    EXPECT_EQ(run.error, "");
    // Failures come back as null; a shape given to gui_draw_object is not changed.
    EXPECT_EQ(run.output, ScriptFolder + " \n1 1 \n2 \n");

    // The script's folder shows as DIR.
    const std::vector<std::string> expected = {
        "CreateWindow rect=[0,0,200,100] title=\"T\"",
        "CreateWindow",
        "MainLoop window=7",
        "BindEvent command=HANDLE curdir=DIR event=\"EventKeyDown\" global=DICT param=\"P\" window=7",
        "BindEvent event=\"EventKeyUp\" window=7",
        "SetWindow rect=[1,2,3,4] show=1 window=7",
        "SetWindow close=1 window=7",
        "SetWindow title=\"N\" window=7",
        "GetWindow window=7",
        "GetWindow window=7",
        "CreateButton command=HANDLE curdir=DIR global=DICT param=5 rect=[1,2,3,4] title=\"B\" window=7",
        "CreateButton rect=[1,2,3,4] title=\"B\" window=7",
        "CreateLabel rect=[1,2,3,4] title=\"L\" window=7",
        "CreateText rect=[1,2,3,4] title=\"X\" window=7",
        "CreateSecureText rect=[1,2,3,4] title=\"S\" window=7",
        "CreateTextView rect=[1,2,3,4] title=\"V\" window=7",
        "CreateCombobox command=HANDLE curdir=DIR global=DICT param=1 rect=[1,2,3,4] window=7",
        "CreatePopup rect=[1,2,3,4] window=7",
        "CreateTableview command=HANDLE command2=HANDLE curdir=DIR global=DICT param=2 rect=[1,2,3,4] window=7",
        "SetTextField handle=7 title=\"t\"",
        "SetSecureTextField editable=0 handle=7",
        "SetTextView editable=1 handle=7 rect=[1,2,3,4] title=\"v\"",
        "SetButton checkbox=1 handle=7 status=1",
        "GetTextField handle=7 title=1",
        "GetSecureTextField handle=7 rect=1",
        "GetTextView handle=7 title=1",
        "GetButton handle=7 status=1",
        "SetComboBox addstring=\"a\" cursel=0 handle=7",
        "SetPopupButton clear=1 curstring=\"c\" handle=7 index=-1 insertstring=\"b\"",
        "SetComboBox addstring=\"d\" handle=7",
        "GetComboBox curstring=0 handle=7",
        "GetPopupButton handle=7 stringatindex=2",
        "SetTableView handle=7 row=3 setdata=DICT",
        "SetTableView addcolumn=\"Name\" handle=7 identifier=\"name\" width=90",
        "SetTableView adddata=[\"Bob\"] handle=7",
        "SetTableView clear=1 handle=7",
        "SetTableView delete=1 handle=7 row=1",
        "GetTableView cursel=1 handle=7",
        "GetTableView getdata=1 handle=7 row=0",
        "CreateCanvas backcolor=\"#ffffff\" rect=[1,2,3,4] window=7",
        "SetCanvas canvas=7 rect=[1,2,3,4]",
        "GetCanvas canvas=7",
        "DrawObject canvas=7 object=\"oval\" rect=[1,2,3,4]",
        "DrawObject canvas=7 clear=1",
        "DrawObject canvas=7 color_line=\"#ff0000\" object=\"line\" point1=[0,0] point2=[5,5] width=1",
        "DrawObject canvas=7 color_fill=\"#00ff00\" color_line=\"#000000\" fill=1 object=\"rect\" rect=[1,2,3,4] "
        "width=1",
        "DrawObject align=1 canvas=7 color_line=\"#0000ff\" object=\"text\" point1=[3,3] size=20 text=\"hi\"",
        "DrawObject canvas=7 image=7 object=\"image\" rect=[1,2,3,4]",
        "OpenImage filename=\"a.png\"",
        "SaveImage canvas=7 filename=\"b.png\"",
        "CloseImage image=7",
        "CreateTimer command=HANDLE curdir=DIR global=DICT interval=FLOAT param=NULL window=7",
        "SetTimer option=0 timer=7",
        "FileDialog multisel=1 title=\"F\"",
        "SaveDialog defaultdir=\"/tmp\" title=\"S\"",
        "PickPhoto",
        "ColorDialog command=HANDLE curdir=DIR defaultcolor=\"#ff0000\" global=DICT param=4",
        "InputBox button1=\"Go\" default=\"x\" title=\"I\"",
        "MessageBox button2=1 button3=0 message=\"m\" title=\"M\"",
        "HttpRequest body=\"b\" callback=HANDLE curdir=DIR global=DICT header=DICT param=6 path=\"out.txt\" post=1 "
        "timeout=3 url=\"http://h/\"",
        "HttpRequest url=\"http://h/\"",
        "GetDeviceInfo",
        "GetSafeArea",
        "GetNetworkInfo",
        "GetBatteryInfo",
        "GetPageRect",
        "AudioPlay curdir=DIR path=\"a.wav\"",
        "AudioPlay handle=7 option=\"PlayAudio\"",
        "OpenURL url=\"http://h/\"",
        "ShareText text=\"s\"",
        "ShareFile curdir=DIR path=\"f.txt\"",
        "GetClipboardText",
        "SetClipboardText text=\"c\"",
        "Haptic",
        "TakePhoto",
        "SaveImageToPhotos curdir=DIR path=\"p.png\"",
        "RequestNotificationPermission",
        "ScheduleNotification body=\"Now\" seconds=60 title=\"Tea\"",
        "CancelNotification identifier=\"n1\"",
        "CancelAllNotifications",
    };
    // Checking the size first keeps the indexed loop from reading past either vector. Several
    // expectations show what the wrappers add on their own: getters set the asked-for field to 1
    // (GetTextField title=1), callbacks travel with command=HANDLE plus curdir and global, and
    // CreateTimer sends param even when it is null.
    ASSERT_EQ(Requests.size(), expected.size());
    // The index is streamed into the failure message so a mismatch names which request went wrong.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Requests[i], expected[i]) << i;
}

}  // namespace
