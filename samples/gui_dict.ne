// GUI Dict: looks words up in an online dictionary and keeps a history of
// them in a file beside this script. Type a word, then press Return or Look
// up. The address is the dictionary's web address; the word is put at
// "{word}" in it, or added at its end. The answer is read as the JSON of
// dictionaryapi.dev: entries with "meanings", each with a "partOfSpeech" and
// "definitions". Without a network the window says so; the history still
// works.
#include "gui.ne"
#include "file.ne"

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

// The value a JSON text describes, or null when it is not JSON.
func json_value(text){
    if(_type(text) != "STRING")
        return null;
    script = _fun("json_parse", text);
    if(_type(script) != "STRING")
        return null;
    if(script.find("root=") != 0)
        return null;
    return _fun("run", "main(){\n" + script + "\nreturn root;\n}", "");
}

func lookup_url(address, word){
    escaped = _fun("url_escape", word);
    if(address.find("{word}") >= 0)
        return address.replace("{word}", escaped);
    return address + escaped;
}

// The host part of an address, for messages.
func host_of(address){
    start = address.find("://");
    rest = start < 0 ? address : address.substr(start + 3);
    end = rest.find("/");
    return end < 0 ? rest : rest.substr(0, end);
}

// Rows {"part", "meaning"} of a dictionary answer; empty when it has none.
func meanings_of(answer){
    rows = [];
    if(_type(answer) != "ARRAY")
        return rows;
    for(e = 0; e < answer.size(); e = e + 1){
        entry = answer[e];
        if(_type(entry) != "DICT" || _type(entry["meanings"]) != "ARRAY")
            continue;
        meanings = entry["meanings"];
        for(m = 0; m < meanings.size(); m = m + 1){
            meaning = meanings[m];
            if(_type(meaning) != "DICT" || _type(meaning["definitions"]) != "ARRAY")
                continue;
            part = _type(meaning["partOfSpeech"]) == "STRING" ? meaning["partOfSpeech"] : "";
            definitions = meaning["definitions"];
            for(d = 0; d < definitions.size(); d = d + 1){
                item = definitions[d];
                if(_type(item) == "DICT" && _type(item["definition"]) == "STRING")
                    rows.append({"part": part, "meaning": item["definition"]});
            }
        }
    }
    return rows;
}

// History: one "word<TAB>time" line per lookup, newest first.
func load_history(app){
    app["history"] = [];
    lines = file_lines(app["history_file"]);
    for(i = 0; i < lines.size(); i = i + 1){
        parts = lines[i].split("\t");
        if(parts[0] != "")
            app["history"].append({"word": parts[0], "when": parts.size() > 1 ? parts[1] : ""});
    }
}

func show_history(app){
    gui_table_view_clear(app["history_table"]);
    history = app["history"];
    for(i = 0; i < history.size(); i = i + 1)
        gui_table_view_add_row(app["history_table"], history[i]);
}

func save_history(app){
    text = "";
    history = app["history"];
    for(i = 0; i < history.size() && i < 50; i = i + 1)
        text = text + history[i]["word"] + "\t" + history[i]["when"] + "\n";
    return file_write(app["history_file"], text);
}

func remember(app, word){
    now = _fun("time_now");
    when = sprintf("%04d-%02d-%02d %02d:%02d", now["year"], now["mon"], now["day"], now["hour"], now["min"]);
    kept = [{"word": word, "when": when}];
    history = app["history"];
    for(i = 0; i < history.size(); i = i + 1){
        if(history[i]["word"] != word)
            kept.append(history[i]);
    }
    app["history"] = kept;
    show_history(app);
    return save_history(app);
}

func on_reply(response){
    app = _getargv("__G__")["app"];
    word = app["pending"];
    app["pending"] = "";
    gui_table_view_clear(app["results"]);
    gui_set_text_field(app["detail"], "");
    if(_type(response) != "DICT"){
        say(app, "The lookup of \"" + word + "\" gave no answer.");
        return;
    }
    if(_type(response["error"]) == "STRING"){
        say(app, "Cannot reach the dictionary at " + host_of(app["address"]) + " (" + response["error"]
            + "). Check the network or the address.");
        return;
    }
    // A variable cannot hold a missing key's value: test the keys first.
    if(_type(response["status"]) != "INT" || _type(response["body"]) != "STRING"){
        say(app, "The dictionary sent no answer for \"" + word + "\".");
        return;
    }
    status = response["status"];
    if(status == 404){
        say(app, "No entry for \"" + word + "\" in this dictionary.");
        return;
    }
    if(status != 200){
        say(app, "The dictionary answered with status " + status + ".");
        return;
    }
    rows = meanings_of(json_value(response["body"]));
    if(rows.size() == 0){
        say(app, "The answer for \"" + word + "\" could not be read as a dictionary entry.");
        return;
    }
    for(i = 0; i < rows.size(); i = i + 1)
        gui_table_view_add_row(app["results"], rows[i]);
    gui_set_text_field(app["detail"], "Pick a meaning to read it whole.");
    saved = remember(app, word);
    say(app, _str(rows.size()) + (rows.size() == 1 ? " meaning" : " meanings") + " of \"" + word + "\"."
        + (saved ? "" : " The history file could not be written."));
}

func look_up(app, word){
    if(word == ""){
        say(app, "Type a word first.");
        return;
    }
    if(app["pending"] != ""){
        say(app, "Still looking up \"" + app["pending"] + "\"...");
        return;
    }
    address = field_text(app["address_field"]);
    if(address.find("http://") != 0 && address.find("https://") != 0){
        say(app, "The address must start with http:// or https://.");
        return;
    }
    app["address"] = address;
    file_write(app["address_file"], address);
    app["pending"] = word;
    say(app, "Looking up \"" + word + "\"...");
    gui_http_request(lookup_url(address, word), null, null, {"Accept": "application/json"}, 8, null, on_reply);
}

func on_look_up(button, app){
    look_up(app, field_text(app["word"]));
}

func on_history_pick(table, window, index, row, app){
    if(_type(row) != "DICT")
        return;
    gui_set_text_field(app["word"], row["word"]);
    look_up(app, row["word"]);
}

// Return in a field looks the word up.
func on_key(code, app){
    if(code == 13)
        look_up(app, field_text(app["word"]));
}

// Shows the whole of a meaning that the table cuts off.
func on_meaning_pick(table, window, index, row, app){
    if(_type(row) == "DICT")
        gui_set_text_field(app["detail"], row["part"] + ": " + row["meaning"]);
}

func on_clear_history(button, app){
    app["history"] = [];
    show_history(app);
    if(save_history(app))
        say(app, "History cleared.");
    else
        say(app, "The history file could not be written.");
}

main(){
    app = {"height": 600, "pending": "", "history_file": "gui_dict_history.txt",
           "address_file": "gui_dict_address.txt",
           "address": "https://api.dictionaryapi.dev/api/v2/entries/en/"};
    saved_address = file_read(app["address_file"]);
    if(saved_address != null){
        if(saved_address.trim() != "")
            app["address"] = saved_address.trim();
    }
    _getargv("__G__")["app"] = app;

    w = gui_open_window([0, 0, 390, app["height"]], "GUI Dict");
    if(w == null)
        return;
    gui_create_label(w, "Address", at(app, 12, 14, 70, 24));
    app["address_field"] = gui_create_text(w, app["address"], at(app, 84, 12, 294, 26));
    gui_create_label(w, "Word", at(app, 12, 48, 70, 24));
    app["word"] = gui_create_text(w, "", at(app, 84, 46, 200, 26));
    gui_create_button(w, "Look up", at(app, 290, 44, 88, 30), on_look_up, app);
    app["status"] = gui_create_label(w, "Type a word and press Look up.", at(app, 12, 82, 366, 54));

    app["results"] = gui_create_tableview(w, at(app, 12, 140, 366, 176), on_meaning_pick, null, app);
    gui_table_view_add_column(app["results"], "Part", "part", 80);
    gui_table_view_add_column(app["results"], "Meaning", "meaning", 600);
    app["detail"] = gui_create_label(w, "", at(app, 12, 320, 366, 60));

    gui_create_label(w, "History (pick a word to look it up again)", at(app, 12, 388, 260, 24));
    gui_create_button(w, "Clear history", at(app, 278, 384, 100, 30), on_clear_history, app);
    app["history_table"] = gui_create_tableview(w, at(app, 12, 420, 366, 168), on_history_pick, null, app);
    gui_table_view_add_column(app["history_table"], "Word", "word", 180);
    gui_table_view_add_column(app["history_table"], "Looked up", "when", 160);
    gui_bind_event(w, "EventKeyDown", on_key, app);
    load_history(app);
    show_history(app);
    gui_main_loop(w);
}
