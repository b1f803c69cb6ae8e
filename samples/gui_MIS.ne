// GUI People: a small register of people kept in an SQLite file beside this
// script. Type a name, phone and e-mail, pick a department and press Add.
// Pick a row to load it into the fields, then Update or Delete it. Search
// lists the people whose name, phone or e-mail holds the search text.
#include "gui.ne"

// An SQL string literal holding text.
func sql_text(text){
    return "'" + text.replace("'", "''") + "'";
}

// A rect given from the top of the window, as forms are read.
func at(app, x, top, w, h){
    return [x, app["height"] - top - h, w, h];
}

func field_text(handle){
    text = gui_get_text_field(handle);
    if(text == null)
        return "";
    return text.trim();
}

func say(app, text){
    gui_set_text_field(app["status"], text);
}

func department_index(app, name){
    names = app["departments"];
    for(i = 0; i < names.size(); i = i + 1){
        if(names[i] == name)
            return i;
    }
    return -1;
}

// Opens the register, creating it with three example people the first time.
func open_register(path){
    db = _fun("sqlite_open", path);
    if(db == null)
        return null;
    found = _fun("sqlite_query", db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'people'");
    if(found == null){
        _fun("sqlite_close", db);
        return null;
    }
    if(found.size() < 2){
        made = _fun("sqlite_exec", db, "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
            + "phone TEXT, email TEXT, dept TEXT);"
            + "INSERT INTO people(name, phone, email, dept) VALUES "
            + "('Ada Lovelace', '555-0101', 'ada@example.org', 'Engineering'), "
            + "('Grace Hopper', '555-0102', 'grace@example.org', 'Support'), "
            + "('Luca Pacioli', '555-0103', 'luca@example.org', 'Finance');");
        if(made == null){
            _fun("sqlite_close", db);
            return null;
        }
    }
    return db;
}

// Fills the table with the people that match app["filter"] ("" for all).
func reload(app){
    sql = "SELECT id, name, phone, email, dept FROM people";
    filter = app["filter"];
    if(filter != ""){
        f = sql_text(filter.lower());
        sql = sql + " WHERE instr(lower(name), " + f + ") > 0 OR instr(lower(phone), " + f
            + ") > 0 OR instr(lower(email), " + f + ") > 0";
    }
    rows = _fun("sqlite_query", app["db"], sql + " ORDER BY name COLLATE NOCASE, id");
    gui_table_view_clear(app["table"]);
    app["selected"] = -1;
    if(rows == null){
        say(app, "The register could not be read.");
        return 0;
    }
    count = 0;
    for(i = 1; i < rows.size(); i = i + 1){
        r = rows[i];
        gui_table_view_add_row(app["table"], {"id": _int(r[0]), "name": r[1], "phone": r[2], "email": r[3], "dept": r[4]});
        count = count + 1;
    }
    return count;
}

func show_count(app, count){
    if(app["filter"] == "")
        say(app, _str(count) + (count == 1 ? " person" : " people") + " in the register.");
    else if(count == 0)
        say(app, "No one matches \"" + app["filter"] + "\".");
    else
        say(app, _str(count) + " found for \"" + app["filter"] + "\".");
}

// The form as a person, or a text saying what is wrong with it.
func read_form(app){
    person = {"name": field_text(app["name"]), "phone": field_text(app["phone"]),
              "email": field_text(app["email"]), "dept": ""};
    dept = gui_get_popup_button(app["dept"], "curstring");
    if(dept != null)
        person["dept"] = dept;
    if(person["name"] == "")
        return "Type a name first.";
    if(person["email"] != "" && person["email"].find("@") < 0)
        return "The e-mail address needs an @.";
    return person;
}

func clear_form(app){
    gui_set_text_field(app["name"], "");
    gui_set_text_field(app["phone"], "");
    gui_set_text_field(app["email"], "");
    gui_set_popup_button(app["dept"], null, null, null, 0);
}

func on_add(button, app){
    person = read_form(app);
    if(_type(person) == "STRING"){
        say(app, person);
        return;
    }
    done = _fun("sqlite_exec", app["db"], "INSERT INTO people(name, phone, email, dept) VALUES ("
        + sql_text(person["name"]) + ", " + sql_text(person["phone"]) + ", "
        + sql_text(person["email"]) + ", " + sql_text(person["dept"]) + ")");
    if(done == null){
        say(app, "Could not add " + person["name"] + ": the register refused the change.");
        return;
    }
    app["filter"] = "";
    gui_set_text_field(app["search"], "");
    reload(app);
    clear_form(app);
    say(app, "Added " + person["name"] + ".");
}

func on_update(button, app){
    if(app["selected"] < 0){
        say(app, "Pick a person in the list first.");
        return;
    }
    person = read_form(app);
    if(_type(person) == "STRING"){
        say(app, person);
        return;
    }
    done = _fun("sqlite_exec", app["db"], "UPDATE people SET name = " + sql_text(person["name"])
        + ", phone = " + sql_text(person["phone"]) + ", email = " + sql_text(person["email"])
        + ", dept = " + sql_text(person["dept"]) + " WHERE id = " + _str(app["selected"]));
    if(done == null){
        say(app, "Could not update " + person["name"] + ".");
        return;
    }
    reload(app);
    clear_form(app);
    say(app, "Updated " + person["name"] + ".");
}

func on_delete(button, app){
    if(app["selected"] < 0){
        say(app, "Pick a person in the list first.");
        return;
    }
    name = app["selected_name"];
    done = _fun("sqlite_exec", app["db"], "DELETE FROM people WHERE id = " + _str(app["selected"]));
    if(done == null){
        say(app, "Could not delete " + name + ".");
        return;
    }
    reload(app);
    clear_form(app);
    say(app, "Deleted " + name + ".");
}

func on_clear(button, app){
    clear_form(app);
    gui_set_text_field(app["search"], "");
    app["filter"] = "";
    show_count(app, reload(app));
}

func on_search(button, app){
    app["filter"] = field_text(app["search"]);
    show_count(app, reload(app));
}

func on_pick(table, window, index, row, app){
    if(_type(row) != "DICT")
        return;
    app["selected"] = row["id"];
    app["selected_name"] = row["name"];
    gui_set_text_field(app["name"], row["name"]);
    gui_set_text_field(app["phone"], row["phone"]);
    gui_set_text_field(app["email"], row["email"]);
    gui_set_popup_button(app["dept"], null, null, null, department_index(app, row["dept"]));
    say(app, "Editing " + row["name"] + ": change the fields, then Update or Delete.");
}

main(){
    app = {"height": 600, "filter": "", "selected": -1, "selected_name": "",
           "departments": ["Engineering", "Finance", "Office", "Sales", "Support"]};
    w = gui_open_window([0, 0, 390, app["height"]], "GUI People");
    if(w == null)
        return;
    gui_create_label(w, "Name", at(app, 12, 14, 80, 24));
    app["name"] = gui_create_text(w, "", at(app, 96, 12, 282, 26));
    gui_create_label(w, "Phone", at(app, 12, 46, 80, 24));
    app["phone"] = gui_create_text(w, "", at(app, 96, 44, 282, 26));
    gui_create_label(w, "E-mail", at(app, 12, 78, 80, 24));
    app["email"] = gui_create_text(w, "", at(app, 96, 76, 282, 26));
    gui_create_label(w, "Department", at(app, 12, 110, 84, 24));
    app["dept"] = gui_create_popup(w, at(app, 96, 108, 282, 26));
    for(i = 0; i < app["departments"].size(); i = i + 1)
        gui_set_popup_button(app["dept"], app["departments"][i]);
    gui_set_popup_button(app["dept"], null, null, null, 0);

    gui_create_button(w, "Add", at(app, 12, 146, 84, 30), on_add, app);
    gui_create_button(w, "Update", at(app, 102, 146, 84, 30), on_update, app);
    gui_create_button(w, "Delete", at(app, 192, 146, 84, 30), on_delete, app);
    gui_create_button(w, "Clear", at(app, 282, 146, 96, 30), on_clear, app);

    gui_create_label(w, "Search", at(app, 12, 192, 80, 24));
    app["search"] = gui_create_text(w, "", at(app, 96, 190, 196, 26));
    gui_create_button(w, "Search", at(app, 298, 188, 80, 30), on_search, app);

    app["table"] = gui_create_tableview(w, at(app, 12, 228, 366, 322), on_pick, null, app);
    gui_table_view_add_column(app["table"], "Name", "name", 104);
    gui_table_view_add_column(app["table"], "Department", "dept", 86);
    gui_table_view_add_column(app["table"], "Phone", "phone", 66);
    gui_table_view_add_column(app["table"], "E-mail", "email", 130);
    app["status"] = gui_create_label(w, "", at(app, 12, 558, 366, 34));

    app["db"] = open_register("gui_MIS_people.db");
    if(app["db"] == null)
        say(app, "The register gui_MIS_people.db could not be opened beside this script.");
    else
        show_count(app, reload(app));
    gui_main_loop(w);
    if(app["db"] != null)
        _fun("sqlite_close", app["db"]);
}
