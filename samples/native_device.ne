// Native Device: asks the host about the device it runs on. Each button
// asks one question; its answer appears beside it.
#include "gui.ne"

func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func answer(app, key, text){
    gui_set_text_field(app["answers"][key], text);
}

// "name: value" for each present key of a DICT answer, one per line.
func describe(info, keys){
    text = "";
    for(i = 0; i < keys.size(); i = i + 1){
        value = info.find(keys[i]);  // null for a key the host left out
        shown = _type(value) == "STRING" ? value : (_type(value) == "INT" || _type(value) == "FLOAT" ? _str(value) : "");
        if(shown == "")
            shown = "(not known)";
        text = text + (i > 0 ? ", " : "") + keys[i] + ": " + shown;
    }
    return text;
}

func on_device(button, app){
    info = gui_get_device_info();
    if(_type(info) != "DICT"){
        answer(app, "device", "The host gave no device information.");
        return;
    }
    answer(app, "device", describe(info, ["name", "model", "systemName", "systemVersion", "language", "timezone"]));
}

func on_screen(button, app){
    info = gui_get_device_info();
    if(_type(info) != "DICT"){
        answer(app, "screen", "The host gave no screen information.");
        return;
    }
    answer(app, "screen", _str(info["screenWidth"]) + " x " + _str(info["screenHeight"]) + " points, scale "
        + _str(info["scale"]) + ", " + info["orientation"] + (info["isPhone"] ? ", phone-shaped page" : ""));
}

func on_safe_area(button, app){
    area = gui_get_safe_area();
    if(_type(area) != "DICT"){
        answer(app, "safe", "The host gave no safe area.");
        return;
    }
    answer(app, "safe", "insets left " + _str(area["left"]) + ", top " + _str(area["top"]) + ", right "
        + _str(area["right"]) + ", bottom " + _str(area["bottom"]) + "; usable " + _str(area["width"])
        + " x " + _str(area["height"]));
}

func on_page(button, app){
    page = gui_get_page_rect();
    if(_type(page) != "ARRAY")
        page = [];
    if(page.size() < 4){
        answer(app, "page", "The host gave no page size.");
        return;
    }
    answer(app, "page", "windows are laid out on a page of " + _str(page[2]) + " x " + _str(page[3]) + " pixels");
}

func on_battery(button, app){
    battery = gui_get_battery_info();
    if(_type(battery) != "DICT"){
        answer(app, "battery", "The host gave no battery information.");
        return;
    }
    if(battery["level"] < 0){
        answer(app, "battery", "No battery that this host can read (state " + battery["state"] + ").");
        return;
    }
    answer(app, "battery", _str(battery["level"]) + "%, " + battery["state"] + (battery["charging"] ? ", charging" : ""));
}

func on_network(button, app){
    network = gui_get_network_info();
    if(_type(network) != "DICT"){
        answer(app, "network", "The host gave no network information.");
        return;
    }
    text = network["status"] + " over " + network["interface"];
    if(network["expensive"])
        text = text + ", metered";
    answer(app, "network", text);
}

main(){
    app = {"height": 420, "answers": {}};
    w = gui_open_window([0, 0, 390, app["height"]], "Native Device");
    if(w == null)
        return;
    gui_create_label(w, "Press a button to ask the host; the answer appears beside it.", at(app, 12, 10, 366, 36));
    rows = [["Device", "device", on_device], ["Screen", "screen", on_screen], ["Safe area", "safe", on_safe_area],
            ["Page", "page", on_page], ["Battery", "battery", on_battery], ["Network", "network", on_network]];
    for(i = 0; i < rows.size(); i = i + 1){
        top = 52 + i * 60;
        gui_create_button(w, rows[i][0], at(app, 12, top, 96, 30), rows[i][2], app);
        app["answers"][rows[i][1]] = gui_create_label(w, "", at(app, 116, top, 262, 54));
    }
    gui_main_loop(w);
}
