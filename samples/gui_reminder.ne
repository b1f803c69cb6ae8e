// GUI Reminder: a compact form that schedules reminders as local
// notifications. Type what to be reminded of, a date (YYYY-MM-DD) and a time
// (HH:MM or HH:MM:SS), or pick a quick choice, then Schedule. The list shows
// every reminder; pick one and press Cancel to withdraw it. A reminder that
// falls due is marked in the list and shown at the bottom of the window.
#include "gui.ne"

func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func say(app, text){
    gui_set_text_field(app["status"], text);
}

func field_text(handle){
    text = gui_get_text_field(handle);
    if(text == null)
        return "";
    return text.trim();
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
func days_from_civil(y, m, d){
    if(m <= 2)
        y = y - 1;
    era = y / 400;
    yoe = y - era * 400;
    mp = m > 2 ? m - 3 : m + 9;
    doy = (153 * mp + 2) / 5 + d - 1;
    doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// [year, month, day] of a day count from days_from_civil.
func civil_from_days(z){
    z = z + 719468;
    era = z / 146097;
    doe = z - era * 146097;
    yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return [y, m, d];
}

func days_in_month(y, m){
    if(m == 12)
        return 31;
    return days_from_civil(y, m + 1, 1) - days_from_civil(y, m, 1);
}

// Seconds of the local clock counted like days_from_civil, and the calendar
// time of the same instant.
func local_now(){
    now = _fun("time_now");
    local = days_from_civil(now["year"], now["mon"], now["day"]) * 86400 + now["hour"] * 3600 + now["min"] * 60 + now["sec"];
    return {"local": local, "time": now["time"]};
}

func digits_only(text){
    if(text == "")
        return 0;
    for(i = 0; i < text.size(); i = i + 1){
        c = text.substr(i, 1);
        if(c < "0" || c > "9")
            return 0;
    }
    return 1;
}

// Local clock seconds of a date and a time text, or a text saying what is
// wrong with them.
func parse_when(date, time){
    d = date.split("-");
    if(d.size() != 3)
        return "Write the date as YYYY-MM-DD, for example 2030-01-31.";
    for(i = 0; i < 3; i = i + 1){
        if(!digits_only(d[i]))
            return "Write the date as YYYY-MM-DD, for example 2030-01-31.";
    }
    year = _int(d[0]);
    month = _int(d[1]);
    day = _int(d[2]);
    if(year < 1970 || month < 1 || month > 12)
        return "There is no such date as " + date + ".";
    if(day < 1 || day > days_in_month(year, month))
        return "There is no such date as " + date + ".";
    t = time.split(":");
    if(t.size() < 2 || t.size() > 3)
        return "Write the time as HH:MM, for example 09:30.";
    for(i = 0; i < t.size(); i = i + 1){
        if(!digits_only(t[i]))
            return "Write the time as HH:MM, for example 09:30.";
    }
    hour = _int(t[0]);
    minute = _int(t[1]);
    second = t.size() == 3 ? _int(t[2]) : 0;
    if(hour > 23 || minute > 59 || second > 59)
        return "There is no such time as " + time + ".";
    return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

func date_text(local){
    ymd = civil_from_days(local / 86400);
    return sprintf("%04d-%02d-%02d", ymd[0], ymd[1], ymd[2]);
}

// HH:MM, with :SS when the seconds are not 0.
func time_text(local){
    s = local % 86400;
    if(s % 60 == 0)
        return sprintf("%02d:%02d", s / 3600, s % 3600 / 60);
    return sprintf("%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
}

// Puts a moment minutes from now (rounded up to a whole minute) in the form.
func propose(app, minutes){
    local = local_now()["local"] + minutes * 60 + 59;
    local = local - local % 60;
    gui_set_text_field(app["date"], date_text(local));
    gui_set_text_field(app["time"], time_text(local));
}

func show_list(app){
    gui_table_view_clear(app["table"]);
    list = app["reminders"];
    for(i = 0; i < list.size(); i = i + 1)
        gui_table_view_add_row(app["table"], list[i]);
}

func scheduled_count(app){
    count = 0;
    list = app["reminders"];
    for(i = 0; i < list.size(); i = i + 1){
        if(list[i]["status"] == "scheduled")
            count = count + 1;
    }
    return count;
}

func on_schedule(button, app){
    text = field_text(app["text"]);
    if(text == ""){
        say(app, "Type what to be reminded of.");
        return;
    }
    when = parse_when(field_text(app["date"]), field_text(app["time"]));
    if(_type(when) == "STRING"){
        say(app, when);
        return;
    }
    now = local_now();
    seconds = when - now["local"];
    if(seconds <= 0){
        say(app, "That moment has passed; pick a later one.");
        return;
    }
    id = gui_schedule_notification(null, "Reminder", text, seconds);
    if(_type(id) != "STRING" || id == ""){
        say(app, "The host did not take the reminder.");
        return;
    }
    app["reminders"].append({"id": id, "due": now["time"] + seconds,
                             "when": date_text(when) + " " + time_text(when),
                             "text": text, "status": "scheduled"});
    show_list(app);
    gui_set_text_field(app["text"], "");
    say(app, "Scheduled \"" + text + "\" for " + date_text(when) + " " + time_text(when) + ".");
}

func on_cancel(button, app){
    index = gui_get_table_view(app["table"], "cursel");
    list = app["reminders"];
    if(_type(index) != "INT")
        index = -1;
    if(index < 0 || index >= list.size()){
        say(app, "Pick a reminder in the list first.");
        return;
    }
    item = list[index];
    if(item["status"] != "scheduled"){
        say(app, "\"" + item["text"] + "\" is already " + item["status"] + ".");
        return;
    }
    if(gui_cancel_notification(item["id"]) != 1){
        say(app, "The host could not cancel \"" + item["text"] + "\".");
        return;
    }
    item["status"] = "cancelled";
    show_list(app);
    say(app, "Cancelled \"" + item["text"] + "\".");
}

func on_cancel_all(button, app){
    count = scheduled_count(app);
    if(count == 0){
        say(app, "Nothing is scheduled.");
        return;
    }
    if(gui_cancel_all_notifications() != 1){
        say(app, "The host could not cancel the reminders.");
        return;
    }
    list = app["reminders"];
    for(i = 0; i < list.size(); i = i + 1){
        if(list[i]["status"] == "scheduled")
            list[i]["status"] = "cancelled";
    }
    show_list(app);
    say(app, "Cancelled " + count + (count == 1 ? " reminder." : " reminders."));
}

func on_quick(popup, index, text, app){
    minutes = [1, 5, 15, 60, 24 * 60];
    if(index >= 0 && index < minutes.size())
        propose(app, minutes[index]);
}

// Marks the reminders whose moment has come.
func on_tick(timer){
    app = _getargv("__G__")["app"];
    now = _fun("time_now")["time"];
    list = app["reminders"];
    due = [];
    for(i = 0; i < list.size(); i = i + 1){
        if(list[i]["status"] == "scheduled" && list[i]["due"] <= now){
            list[i]["status"] = "due";
            due.append(list[i]["text"]);
        }
    }
    if(due.size() == 0)
        return;
    show_list(app);
    text = due[0];
    for(i = 1; i < due.size(); i = i + 1)
        text = text + ", " + due[i];
    gui_set_text_field(app["alert"], "Due now: " + text);
}

main(){
    app = {"height": 470, "reminders": []};
    _getargv("__G__")["app"] = app;
    w = gui_open_window([0, 0, 390, app["height"]], "GUI Reminder");
    if(w == null)
        return;
    gui_create_label(w, "Remind me", at(app, 12, 14, 80, 24));
    app["text"] = gui_create_text(w, "", at(app, 96, 12, 282, 26));
    gui_create_label(w, "Date", at(app, 12, 46, 80, 24));
    app["date"] = gui_create_text(w, "", at(app, 96, 44, 110, 26));
    gui_create_label(w, "Time", at(app, 216, 46, 40, 24));
    app["time"] = gui_create_text(w, "", at(app, 258, 44, 120, 26));
    gui_create_label(w, "Quick", at(app, 12, 78, 80, 24));
    quick = gui_create_popup(w, at(app, 96, 76, 282, 26), on_quick, app);
    choices = ["in 1 minute", "in 5 minutes", "in 15 minutes", "in 1 hour", "tomorrow, this time"];
    for(i = 0; i < choices.size(); i = i + 1)
        gui_set_popup_button(quick, choices[i]);
    gui_set_popup_button(quick, null, null, null, 1);
    propose(app, 5);

    gui_create_button(w, "Schedule", at(app, 12, 112, 118, 30), on_schedule, app);
    gui_create_button(w, "Cancel", at(app, 136, 112, 118, 30), on_cancel, app);
    gui_create_button(w, "Cancel all", at(app, 260, 112, 118, 30), on_cancel_all, app);

    app["table"] = gui_create_tableview(w, at(app, 12, 150, 366, 200));
    gui_table_view_add_column(app["table"], "When", "when", 146);
    gui_table_view_add_column(app["table"], "Reminder", "text", 134);
    gui_table_view_add_column(app["table"], "Status", "status", 80);
    app["status"] = gui_create_label(w, "Nothing scheduled yet.", at(app, 12, 356, 366, 36));
    app["alert"] = gui_create_label(w, "", at(app, 12, 394, 366, 28));

    // A desktop host answers for notifications but shows none itself.
    info = gui_get_device_info();
    system = _type(info) == "DICT" ? info["systemName"] : "";
    if(system == "Linux" || system == "Windows")
        gui_create_label(w, "This host shows no system notifications: reminders fall due in this window while it is open.",
                         at(app, 12, 424, 366, 40));
    if(gui_request_notification_permission() != 1)
        say(app, "Notifications are not allowed on this host.");
    gui_create_timer(w, 1, on_tick);
    gui_main_loop(w);
}
