// Native Text: the clipboard, sharing, haptics and the text helpers of the
// native library, each on a button with its answer beside it. The actions
// work on the text in the box at the top.
#include "gui.ne"

func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func answer(app, key, text){
    gui_set_text_field(app["answers"][key], text);
}

func the_text(app){
    text = gui_get_text_field(app["text"]);
    return text == null ? "" : text;
}

// 0 when the byte at i is inside a UTF-8 character rather than its start.
func starts_char(text, i){
    if(i >= _len(text))
        return 1;
    code = _fun("url_escape", text.substr(i, 1));
    return code.size() != 3 || "89AB".find(code.substr(1, 1)) < 0;
}

// A text as an answer label can hold it: its first 40 bytes (then "..."),
// with a line break in every 20 bytes without a blank, so that no word is
// wider than the label. Cuts fall between characters.
func shown(text){
    cut = _len(text) > 40;
    end = cut ? 40 : _len(text);
    while(end > 0 && !starts_char(text, end))
        end = end - 1;
    lines = "";
    run = 0;
    for(i = 0; i < end; i = i + 1){
        c = text.substr(i, 1);
        if(c == " " || c == "\n")
            run = 0;
        else if(run >= 20 && starts_char(text, i)){
            lines = lines + "\n";
            run = 0;
        }
        lines = lines + c;
        run = run + 1;
    }
    return cut ? lines + "..." : lines;
}

func on_copy(button, app){
    text = the_text(app);
    if(gui_set_clipboard_text(text) == 1)
        answer(app, "copy", "Copied " + _len(text) + " bytes to the clipboard.");
    else
        answer(app, "copy", "The clipboard could not be set.");
}

func on_paste(button, app){
    text = gui_get_clipboard_text();
    if(_type(text) != "STRING" || text == "")
        answer(app, "paste", "The clipboard holds no text.");
    else
        answer(app, "paste", "Clipboard: " + shown(text));
}

func on_share(button, app){
    if(gui_share_text(the_text(app)) == 1)
        answer(app, "share", "Shared: this host hands shared text to the clipboard.");
    else
        answer(app, "share", "Sharing is not supported on this host.");
}

func on_haptic(button, app){
    if(gui_haptic() == 1)
        answer(app, "haptic", "The device vibrated.");
    else
        answer(app, "haptic", "Not supported on this host: it has no vibration motor.");
}

func on_escape(button, app){
    text = the_text(app);
    escaped = _fun("url_escape", text);
    answer(app, "escape", escaped == null ? "(nothing to escape)" : shown(escaped));
}

func on_base64(button, app){
    encoded = _fun("base64_encode", the_text(app));
    answer(app, "base64", _type(encoded) == "STRING" ? shown(encoded) : "Base64 is not available.");
}

func on_md5(button, app){
    digest = _fun("md5", the_text(app));
    answer(app, "md5", _type(digest) == "STRING" ? digest : "MD5 is not available.");
}

main(){
    app = {"height": 470, "answers": {}};
    w = gui_open_window([0, 0, 390, app["height"]], "Native Text");
    if(w == null)
        return;
    gui_create_label(w, "Text", at(app, 12, 14, 40, 24));
    app["text"] = gui_create_text(w, "Hello from Nerl & friends", at(app, 56, 12, 322, 26));
    rows = [["Copy", "copy", on_copy], ["Paste", "paste", on_paste], ["Share", "share", on_share],
            ["Haptic", "haptic", on_haptic], ["URL escape", "escape", on_escape],
            ["Base64", "base64", on_base64], ["MD5", "md5", on_md5]];
    for(i = 0; i < rows.size(); i = i + 1){
        top = 50 + i * 58;
        gui_create_button(w, rows[i][0], at(app, 12, top, 96, 30), rows[i][2], app);
        app["answers"][rows[i][1]] = gui_create_label(w, "", at(app, 116, top, 262, 50));
    }
    gui_main_loop(w);
}
