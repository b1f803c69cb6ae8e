// Native Notify: schedules and cancels local notifications. Give a title, a
// message and a delay, then Schedule; the list shows what was scheduled and
// the answer of each action appears beside its button.
#include "gui.ne"

func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func answer(app, key, text){
    gui_set_text_field(app["answers"][key], text);
}

func field_text(handle){
    text = gui_get_text_field(handle);
    if(text == null)
        return "";
    return text.trim();
}

func show_list(app){
    gui_table_view_clear(app["table"]);
    list = app["scheduled"];
    for(i = 0; i < list.size(); i = i + 1)
        gui_table_view_add_row(app["table"], list[i]);
}

func on_permission(button, app){
    if(gui_request_notification_permission() == 1)
        answer(app, "permission", "Granted.");
    else
        answer(app, "permission", "Not granted: notifications are not supported on this host.");
}

func on_schedule(button, app){
    title = field_text(app["title"]);
    body = field_text(app["body"]);
    delay = field_text(app["delay"]);
    seconds = _int(delay);
    if(title == "" && body == ""){
        answer(app, "schedule", "Give the notification a title or a message.");
        return;
    }
    if(seconds < 1 || _str(seconds) != delay){
        answer(app, "schedule", "The delay must be a whole number of seconds, 1 or more.");
        return;
    }
    id = gui_schedule_notification(null, title, body, seconds);
    if(_type(id) != "STRING" || id == ""){
        answer(app, "schedule", "The host did not schedule it.");
        return;
    }
    app["scheduled"].append({"id": id, "title": title, "in": delay + " s", "status": "scheduled"});
    show_list(app);
    text = "Scheduled as " + id + ".";
    if(!app["shows"])
        text = text + " This host does not show notifications: it only answers for them.";
    answer(app, "schedule", text);
}

// The newest notification still scheduled, or -1.
func last_scheduled(app){
    list = app["scheduled"];
    for(i = list.size() - 1; i >= 0; i = i - 1){
        if(list[i]["status"] == "scheduled")
            return i;
    }
    return -1;
}

func on_cancel_last(button, app){
    index = last_scheduled(app);
    if(index < 0){
        answer(app, "cancel", "Nothing is scheduled.");
        return;
    }
    item = app["scheduled"][index];
    if(gui_cancel_notification(item["id"]) != 1){
        answer(app, "cancel", "The host could not cancel " + item["id"] + ".");
        return;
    }
    item["status"] = "cancelled";
    show_list(app);
    answer(app, "cancel", "Cancelled " + item["id"] + ".");
}

func on_cancel_all(button, app){
    if(gui_cancel_all_notifications() != 1){
        answer(app, "all", "The host could not cancel them.");
        return;
    }
    list = app["scheduled"];
    count = 0;
    for(i = 0; i < list.size(); i = i + 1){
        if(list[i]["status"] == "scheduled"){
            list[i]["status"] = "cancelled";
            count = count + 1;
        }
    }
    show_list(app);
    answer(app, "all", "Cancelled " + count + (count == 1 ? " notification." : " notifications."));
}

main(){
    app = {"height": 520, "answers": {}, "scheduled": []};
    // A desktop host answers for notifications but shows none.
    info = gui_get_device_info();
    system = _type(info) == "DICT" ? info["systemName"] : "";
    app["shows"] = system != "Linux" && system != "Windows";
    w = gui_open_window([0, 0, 390, app["height"]], "Native Notify");
    if(w == null)
        return;
    gui_create_label(w, "Title", at(app, 12, 14, 70, 24));
    app["title"] = gui_create_text(w, "Tea", at(app, 86, 12, 292, 26));
    gui_create_label(w, "Message", at(app, 12, 46, 70, 24));
    app["body"] = gui_create_text(w, "The tea is ready.", at(app, 86, 44, 292, 26));
    gui_create_label(w, "In seconds", at(app, 12, 78, 74, 24));
    app["delay"] = gui_create_text(w, "60", at(app, 86, 76, 80, 26));
    rows = [["Permission", "permission", on_permission], ["Schedule", "schedule", on_schedule],
            ["Cancel last", "cancel", on_cancel_last], ["Cancel all", "all", on_cancel_all]];
    for(i = 0; i < rows.size(); i = i + 1){
        top = 114 + i * 54;
        gui_create_button(w, rows[i][0], at(app, 12, top, 96, 30), rows[i][2], app);
        app["answers"][rows[i][1]] = gui_create_label(w, "", at(app, 116, top, 262, 48));
    }
    app["table"] = gui_create_tableview(w, at(app, 12, 334, 366, 130));
    gui_table_view_add_column(app["table"], "Identifier", "id", 130);
    gui_table_view_add_column(app["table"], "Title", "title", 100);
    gui_table_view_add_column(app["table"], "In", "in", 50);
    gui_table_view_add_column(app["table"], "Status", "status", 80);
    if(!app["shows"])
        gui_create_label(w, "Not supported on this host: it shows no notifications itself; scheduling and cancelling answer as on a phone.",
                         at(app, 12, 470, 366, 44));
    gui_main_loop(w);
}
