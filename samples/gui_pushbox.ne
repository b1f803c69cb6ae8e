// Sokoban: push every box onto a marked spot. Move with the arrow keys or
// the buttons; you can push one box at a time and never pull. Undo (or U)
// takes a move back, Restart (or R) starts the level over, Save keeps the
// game in pushbox_save.txt beside this script and Load brings it back, with
// every move in it, so Undo still takes moves back.
// The tiles are images the game draws and saves for itself at the start.
#include "gui.ne"
#include "file.ne"

func save_file(){ return "pushbox_save.txt"; }
func board_pixels(){ return 340; }

// '#' wall, '.' spot, '$' box, '*' box on a spot, '@' player, '+' player on a spot.
func levels(){
    return [["#######",
             "#     #",
             "# .$@ #",
             "#     #",
             "#######"],
            ["########",
             "#  .   #",
             "#  $   #",
             "#  @ $.#",
             "#      #",
             "########"],
            ["#######",
             "#.   .#",
             "# $ $ #",
             "#  @  #",
             "#######"]];
}

func tile_colours(){
    return {"wall": "#8d6e63", "floor": "#eeeeee", "spot": "#eeeeee", "box": "#ffb300", "done": "#43a047", "player": "#1e88e5"};
}

func show_status(state, text){
    gui_set_text_field(state["status"], text);
}

func show_info(state){
    gui_set_text_field(state["info"], "Level " + _str(state["level"] + 1) + " of " + _str(levels().size()) + "   Moves: " + _str(state["moves"]));
}

// Draws one tile kind on the scratch canvas, full size.
func draw_tile_art(canvas, kind, size){
    colours = tile_colours();
    gui_clear_canvas(canvas);
    if(kind == "wall"){
        gui_draw_rect(canvas, [0, 0, size, size], "#5d4037", colours["wall"]);
        gui_draw_line(canvas, [0, size / 2], [size, size / 2], "#5d4037", 2);
        gui_draw_line(canvas, [size / 2, 0], [size / 2, size / 2], "#5d4037", 2);
        gui_draw_line(canvas, [size / 4, size / 2], [size / 4, size], "#5d4037", 2);
        return 0;
    }
    gui_draw_rect(canvas, [0, 0, size, size], "#e0e0e0", colours["floor"]);
    if(kind == "spot")
        gui_draw_oval(canvas, [size / 3, size / 3, size / 3, size / 3], "#e53935", null, 3);
    if(kind == "box" || kind == "done"){
        edge = kind == "box" ? "#8d5a00" : "#1b5e20";
        gui_draw_rect(canvas, [3, 3, size - 6, size - 6], edge, colours[kind], 2);
        gui_draw_rect(canvas, [8, 8, size - 16, size - 16], edge, null, 2);
    }
    if(kind == "player"){
        gui_draw_oval(canvas, [6, 4, size - 12, size - 12], "#0d47a1", colours["player"], 2);
        gui_draw_oval(canvas, [size / 2 - 5, size - 14, 10, 10], "#0d47a1", "#ffcc80");
    }
}

// Makes the tile images: each is drawn on a small canvas, saved as a PNG
// file (which hands the image back) and the file removed again. A tile
// without an image is drawn as a plain square instead.
func make_tiles(window){
    images = {};
    size = 36;
    scratch = gui_create_canvas(window, [0, 0, size, size], "#eeeeee");
    if(scratch == null)
        return images;
    kinds = ["wall", "floor", "spot", "box", "done", "player"];
    for(i = 0; i < kinds.size(); i++){
        draw_tile_art(scratch, kinds[i], size);
        file = "pushbox_tile_" + kinds[i] + ".png";
        image = gui_save_image(scratch, file);
        if(image != null){
            images[kinds[i]] = image;
            file_remove(file);
        }
    }
    gui_set_canvas(scratch, null, [0, 0, 0, 0]);
    return images;
}

// A level's text as the game state: walls and spots, boxes, the player.
func load_rows(state, rows){
    ground = [];
    boxes = [];
    player = null;
    width = 0;
    for(r = 0; r < rows.size(); r++){
        if(rows[r].size() > width)
            width = rows[r].size();
    }
    for(r = 0; r < rows.size(); r++){
        ground_row = [];
        box_row = [];
        for(c = 0; c < width; c++){
            ch = c < rows[r].size() ? rows[r].substr(c, 1) : " ";
            ground_row.append(ch == "#" ? "#" : ((ch == "." || ch == "*" || ch == "+") ? "." : " "));
            box_row.append((ch == "$" || ch == "*") ? 1 : 0);
            if(ch == "@" || ch == "+")
                player = [r, c];
        }
        ground.append(ground_row);
        boxes.append(box_row);
    }
    if(player == null)
        return 0;
    state["ground"] = ground;
    state["boxes"] = boxes;
    state["player"] = player;
    state["history"] = [];
    state["path"] = "";
    return 1;
}

// The game state as level text.
func rows_of(state){
    rows = [];
    ground = state["ground"];
    for(r = 0; r < ground.size(); r++){
        line = "";
        for(c = 0; c < ground[r].size(); c++){
            spot = ground[r][c] == ".";
            is_player = r == state["player"][0] && c == state["player"][1];
            if(ground[r][c] == "#")
                line = line + "#";
            else if(is_player)
                line = line + (spot ? "+" : "@");
            else if(state["boxes"][r][c])
                line = line + (spot ? "*" : "$");
            else
                line = line + (spot ? "." : " ");
        }
        rows.append(line);
    }
    return rows;
}

func solved(state){
    ground = state["ground"];
    for(r = 0; r < ground.size(); r++){
        for(c = 0; c < ground[r].size(); c++){
            if(state["boxes"][r][c] && ground[r][c] != ".")
                return 0;
        }
    }
    return 1;
}

func draw_tile(state, kind, rect){
    image = state["tiles"].find(kind);
    if(image != null)
        gui_draw_image(state["canvas"], image, rect);
    else
        gui_draw_rect(state["canvas"], rect, "#9e9e9e", tile_colours()[kind]);
}

func draw(state){
    canvas = state["canvas"];
    gui_clear_canvas(canvas);
    ground = state["ground"];
    rows = ground.size();
    columns = ground[0].size();
    cell = board_pixels() / columns;
    if(board_pixels() / rows < cell)
        cell = board_pixels() / rows;
    if(cell > 48)
        cell = 48;
    left = (board_pixels() - columns * cell) / 2;
    bottom = (board_pixels() - rows * cell) / 2;
    for(r = 0; r < rows; r++){
        for(c = 0; c < columns; c++){
            rect = [left + c * cell, bottom + (rows - 1 - r) * cell, cell, cell];
            spot = ground[r][c] == ".";
            if(ground[r][c] == "#")
                draw_tile(state, "wall", rect);
            else if(r == state["player"][0] && c == state["player"][1])
                draw_tile(state, "player", rect);
            else if(state["boxes"][r][c])
                draw_tile(state, spot ? "done" : "box", rect);
            else
                draw_tile(state, spot ? "spot" : "floor", rect);
        }
    }
    show_info(state);
}

func start_level(state, level){
    state["level"] = level;
    state["moves"] = 0;
    state["solved"] = 0;
    load_rows(state, levels()[level]);
    draw(state);
    show_status(state, "Push every box onto a red spot.");
}

// 1 when (r, c) is on the board and not a wall.
func open_cell(state, r, c){
    ground = state["ground"];
    if(r < 0 || r >= ground.size())
        return 0;
    if(c < 0 || c >= ground[r].size())
        return 0;
    return ground[r][c] != "#";
}

// The letter of a move in the path: u, d, l or r, in capitals for a push.
func move_letter(dr, dc, push){
    letter = dr < 0 ? "u" : (dr > 0 ? "d" : (dc < 0 ? "l" : "r"));
    return push ? letter.upper() : letter;
}

// Moves the player one cell, pushing a box that is there, and keeps the
// move for Undo. 1 for a walk, 2 for a push, 0 when the way is blocked.
func try_move(state, dr, dc){
    r = state["player"][0] + dr;
    c = state["player"][1] + dc;
    if(!open_cell(state, r, c))
        return 0;
    boxes = state["boxes"];
    push = boxes[r][c];
    if(push){
        if(!open_cell(state, r + dr, c + dc))
            return 0;
        if(boxes[r + dr][c + dc])
            return 0;
    }
    state["history"].append({"boxes": _copy(boxes), "player": _copy(state["player"]), "moves": state["moves"]});
    if(push){
        boxes[r][c] = 0;
        boxes[r + dr][c + dc] = 1;
    }
    state["player"] = [r, c];
    state["moves"] = state["moves"] + 1;
    state["path"] = state["path"] + move_letter(dr, dc, push);
    return push ? 2 : 1;
}

func moves_text(count){
    return _str(count) + (count == 1 ? " move" : " moves");
}

func step(state, dr, dc){
    if(state["solved"]){
        show_status(state, "Solved! Press Next for the next level.");
        return 0;
    }
    if(!try_move(state, dr, dc))
        return 0;
    draw(state);
    if(solved(state)){
        state["solved"] = 1;
        if(state["level"] + 1 < levels().size())
            show_status(state, "Level " + _str(state["level"] + 1) + " solved in " + moves_text(state["moves"]) + "! Press Next.");
        else
            show_status(state, "All levels solved. Well pushed!");
    } else {
        show_status(state, "");
    }
    return 1;
}

func undo(state){
    history = state["history"];
    if(history.size() == 0){
        show_status(state, "Nothing to undo.");
        return 0;
    }
    last = history[history.size() - 1];
    history.resize(history.size() - 1);
    state["boxes"] = last["boxes"];
    state["player"] = last["player"];
    state["moves"] = last["moves"];
    state["path"] = state["path"].substr(0, last["moves"]);
    state["solved"] = 0;
    draw(state);
    show_status(state, "Move taken back.");
}

func save_game(state){
    text = "level " + _str(state["level"] + 1) + "\nmoves " + _str(state["moves"]);
    if(state["path"] != "")
        text = text + " " + state["path"];
    text = text + "\n";
    rows = rows_of(state);
    for(i = 0; i < rows.size(); i++)
        text = text + rows[i] + "\n";
    if(file_write(save_file(), text) != 1){
        show_status(state, "Could not write " + save_file() + ".");
        return 0;
    }
    show_status(state, "Saved to " + save_file() + ".");
}

// Plays path (as try_move writes it) from the start of state's level; 1
// when every move goes as its letter says.
func replay(state, path){
    if(!load_rows(state, levels()[state["level"]]))
        return 0;
    state["moves"] = 0;
    for(i = 0; i < path.size(); i++){
        letter = path.substr(i, 1);
        way = letter.lower();
        dr = way == "u" ? -1 : (way == "d" ? 1 : 0);
        dc = way == "l" ? -1 : (way == "r" ? 1 : 0);
        if(dr == 0 && dc == 0)
            return 0;
        if(try_move(state, dr, dc) != (letter == way ? 1 : 2))
            return 0;
    }
    return 1;
}

func same_rows(a, b){
    if(a.size() != b.size())
        return 0;
    for(i = 0; i < a.size(); i++){
        if(a[i] != b[i])
            return 0;
    }
    return 1;
}

// A saved game: "level N", "moves COUNT PATH", then the board as level
// text. Its moves are played again from the level's start, so that Undo
// can take them back, and must end on the saved board.
func load_game(state){
    if(!file_exists(save_file())){
        show_status(state, "No saved game yet: press Save first.");
        return 0;
    }
    lines = file_lines(save_file());
    if(lines.size() < 3 || lines[0].find("level ") != 0 || lines[1].find("moves ") != 0){
        show_status(state, save_file() + " is not a saved game.");
        return 0;
    }
    level = _int(lines[0].substr(6)) - 1;
    moves = lines[1].substr(6).split(" ");
    path = moves.size() > 1 ? moves[1] : "";
    rows = [];
    for(i = 2; i < lines.size(); i++)
        rows.append(lines[i]);
    if(level < 0 || level >= levels().size()){
        show_status(state, save_file() + " names no level of this game.");
        return 0;
    }
    saved = {"level": level};
    if(_int(moves[0]) != path.size() || !replay(saved, path) || !same_rows(rows_of(saved), rows)){
        show_status(state, "The moves in " + save_file() + " do not lead to its board.");
        return 0;
    }
    state["level"] = level;
    state["ground"] = saved["ground"];
    state["boxes"] = saved["boxes"];
    state["player"] = saved["player"];
    state["history"] = saved["history"];
    state["path"] = saved["path"];
    state["moves"] = saved["moves"];
    state["solved"] = solved(state);
    draw(state);
    show_status(state, "Loaded the game saved in " + save_file() + ": " + moves_text(state["moves"]) + ".");
}

func on_move(button, move){
    step(move["state"], move["dr"], move["dc"]);
}

func on_undo(button, state){ undo(state); }
func on_restart(button, state){ start_level(state, state["level"]); }
func on_save(button, state){ save_game(state); }
func on_load(button, state){ load_game(state); }

func on_next(button, state){
    start_level(state, (state["level"] + 1) % levels().size());
}

func on_key(code, state){
    if(code == 123)
        step(state, 0, -1);
    else if(code == 124)
        step(state, 0, 1);
    else if(code == 126)
        step(state, -1, 0);
    else if(code == 125)
        step(state, 1, 0);
    else if(code == 85 || code == 8)
        undo(state);
    else if(code == 82)
        start_level(state, state["level"]);
}

main(){
    window = gui_open_window([0, 0, 360, 580], "GUI Sokoban");
    if(window == null)
        return 0;
    state = {"level": 0, "moves": 0, "solved": 0};
    state["canvas"] = gui_create_canvas(window, [10, 190, board_pixels(), board_pixels()], "#455a64");
    if(state["canvas"] == null){
        print("Sokoban could not create its board.");
        return 0;
    }
    state["tiles"] = make_tiles(window);
    state["info"] = gui_create_label(window, "", [10, 546, 340, 26]);
    state["status"] = gui_create_label(window, "", [10, 150, 340, 32]);
    moves = [["Up", -1, 0, 140, 100], ["Left", 0, -1, 60, 60], ["Down", 1, 0, 140, 60], ["Right", 0, 1, 220, 60]];
    for(i = 0; i < moves.size(); i++){
        m = moves[i];
        gui_create_button(window, m[0], [m[3], m[4], 76, 36], on_move, {"state": state, "dr": m[1], "dc": m[2]});
    }
    gui_create_button(window, "Undo", [10, 12, 62, 36], on_undo, state);
    gui_create_button(window, "Restart", [78, 12, 66, 36], on_restart, state);
    gui_create_button(window, "Save", [150, 12, 62, 36], on_save, state);
    gui_create_button(window, "Load", [218, 12, 62, 36], on_load, state);
    gui_create_button(window, "Next", [286, 12, 64, 36], on_next, state);
    if(state["tiles"].size() == 0)
        print("No tile images could be made; plain squares are drawn instead.");
    gui_bind_event(window, "EventKeyDown", on_key, state);
    start_level(state, 0);
    gui_main_loop(window);
}
